/*
 * Implements the untyped envelope classes: construction with data ownership, addressing with
 * defaults, and mapping to and from JSON. ToJson builds a writer and calls the virtual
 * WriteFields. Request and response envelopes write their own fields first and then chain to the
 * base, and ReadFields chains the same way. ReadFields rebuilds the data object through the
 * virtual NewPkgData, so a typed envelope gets its concrete data class back. FOwnsPkgData decides
 * whether the destructor deletes PkgData; Free, ReleasePkgData, SetOwnsPkgData and ReadFields can
 * each change it.
 */
#include "messaging/VimoPkg.h"

#include "messaging/VimoMqCommon.h"

namespace {

// An empty text gives the default, and any other text is kept as it is, spaces included.
QString OrDefault(const QString &AValue, const QString &ADefault)
{
    return AValue.isEmpty() ? ADefault : AValue;
}

// The two system numbers read as 0 when absent or null.
quint8 ReadSystem(const TVimoJsonReader &AReader, const char *AName)
{
    const TVimoJson *json = AReader.Member(AName);
    if (!json || json->is_null())
        return 0;
    quint8 value = 0;
    AReader.Value(json, value, AName);
    return value;
}

}  // namespace

// The ownership flag is taken as given; the typed constructor passes true only when it created the
// data object itself.
TVimoPkgBase<TVimoPkgDataBase>::TVimoPkgBase(TVimoPkgDataBase *AData, bool AOwnsData,
                                             const QString &APkgName)
    : PkgName(APkgName), PkgData(AData), FOwnsPkgData(AOwnsData)
{
}

TVimoPkgBase<TVimoPkgDataBase>::~TVimoPkgBase()
{
    // A data object the envelope does not own, such as one supplied by the caller, survives the
    // envelope.
    if (FOwnsPkgData)
        delete PkgData;
}

void TVimoPkgBase<TVimoPkgDataBase>::Free(TVimoPkgBase *APkg, bool APkgDataFree)
{
    if (!APkg)
        return;
    // The flag is overwritten before the delete, so the destructor follows the caller's choice and
    // not the envelope's earlier ownership. An envelope that owns its data and is freed with false
    // leaves the data object alive.
    APkg->FOwnsPkgData = APkgDataFree;
    delete APkg;
}

TVimoPkgDataBase *TVimoPkgBase<TVimoPkgDataBase>::ReleasePkgData()
{
    TVimoPkgDataBase *data = PkgData;
    // Both steps are needed: with PkgData cleared and the flag false, neither the destructor nor a
    // later ReadFields deletes the object now held by the caller.
    PkgData = nullptr;
    FOwnsPkgData = false;
    return data;
}

void TVimoPkgBase<TVimoPkgDataBase>::SetAddressing(const QString &AAddrFrom, const QString &AAddrTo,
                                                   const quint8 *ASystemFrom, const quint8 *ASystemTo,
                                                   const QString &ACorrelationId)
{
    AddrFrom = OrDefault(AAddrFrom, TVimoPkgDefaults::AddrFrom);
    AddrTo = OrDefault(AAddrTo, TVimoPkgDefaults::AddrTo);
    // A null pointer leaves the field untouched, while a pointed-to 0 takes the default. For
    // example, 5 stays 5, and 0 becomes TVimoPkgDefaults::SystemFrom.
    if (ASystemFrom)
        SystemFrom = *ASystemFrom != 0 ? *ASystemFrom : TVimoPkgDefaults::SystemFrom;
    if (ASystemTo)
        SystemTo = *ASystemTo != 0 ? *ASystemTo : TVimoPkgDefaults::SystemTo;
    // A new id is made on every call, also when the caller's id is used.
    const QString newId = TVimoMqCommon::GetUniqueId();
    CorrelationId = OrDefault(ACorrelationId, newId);
}

void TVimoPkgBase<TVimoPkgDataBase>::SetPkgParams(const QString &AAddrFrom, const QString &AAddrTo,
                                                  quint8 ASystemFrom, quint8 ASystemTo,
                                                  const QString &ACorrelationId)
{
    // The addresses of the by-value parameters are passed, so both system numbers always count as
    // given.
    SetAddressing(AAddrFrom, AAddrTo, &ASystemFrom, &ASystemTo, ACorrelationId);
}

void TVimoPkgBase<TVimoPkgDataBase>::SetPkgParams(const QString &AAddrFrom, const QString &AAddrTo,
                                                  const QString &ACorrelationId)
{
    // Null pointers keep the system numbers the envelope already has.
    SetAddressing(AAddrFrom, AAddrTo, nullptr, nullptr, ACorrelationId);
}

TVimoJson TVimoPkgBase<TVimoPkgDataBase>::ToJson(const TVimoJsonCtx *ACtx) const
{
    // Declared before the writer so that it outlives it; it is only used when no context is
    // passed.
    const TVimoJsonCtx fresh;
    TVimoJsonWriter writer(ACtx ? *ACtx : fresh);
    // A virtual call, so the fields of the actual envelope class are written.
    WriteFields(writer);
    return writer.Object();
}

void TVimoPkgBase<TVimoPkgDataBase>::WriteFields(TVimoJsonWriter &AWriter) const
{
    AWriter.Field("PkgName", PkgName);
    AWriter.Field("AddrFrom", AddrFrom);
    AWriter.Field("AddrTo", AddrTo);
    AWriter.Field("SystemFrom", SystemFrom);
    AWriter.Field("SystemTo", SystemTo);
    AWriter.Field("CorrelationId", CorrelationId);
    AWriter.Field("PkgData", static_cast<const TVimoPkgDataBase *>(PkgData));
}

void TVimoPkgBase<TVimoPkgDataBase>::ReadFields(TVimoJsonReader &AReader)
{
    AReader.Field("PkgName", PkgName);
    AReader.Field("AddrFrom", AddrFrom);
    AReader.Field("AddrTo", AddrTo);
    // Read through ReadSystem and not Field, so an absent or null number gives 0.
    SystemFrom = ReadSystem(AReader, "SystemFrom");
    SystemTo = ReadSystem(AReader, "SystemTo");
    AReader.Field("CorrelationId", CorrelationId);
    // The old data object is deleted only if owned. From here on the envelope owns whatever it
    // builds, and the flag is true even when PkgData stays nullptr.
    if (FOwnsPkgData)
        delete PkgData;
    PkgData = nullptr;
    FOwnsPkgData = true;
    const TVimoJson *data = AReader.Member("PkgData");
    if (!data || data->is_null())
        return;
    // The unique_ptr deletes the new object if Value throws, which leaves PkgData nullptr rather
    // than half read.
    std::unique_ptr<TVimoPkgDataBase> made(NewPkgData());
    AReader.Value(data, *made, "PkgData");
    PkgData = made.release();
}

void TVimoPkgReq<TVimoPkgDataBase>::SetPkgParams(const QString &AAddrFrom, const QString &AAddrTo,
                                                 quint8 ASystemFrom, quint8 ASystemTo,
                                                 const QString &AAccessCode)
{
    // An empty correlation id is passed, so each request gets a new id; only then is the access
    // code set.
    TVimoPkgAny::SetPkgParams(AAddrFrom, AAddrTo, ASystemFrom, ASystemTo, QString());
    AccessCode = OrDefault(AAccessCode, TVimoPkgDefaults::AccessCode);
}

void TVimoPkgReq<TVimoPkgDataBase>::SetPkgParams(const QString &AAddrFrom, const QString &AAddrTo,
                                                 const QString &AAccessCode)
{
    TVimoPkgAny::SetPkgParams(AAddrFrom, AAddrTo, QString());
    AccessCode = OrDefault(AAccessCode, TVimoPkgDefaults::AccessCode);
}

void TVimoPkgReq<TVimoPkgDataBase>::WriteFields(TVimoJsonWriter &AWriter) const
{
    // Access code first, then the base fields, matching the subclass-first order of WriteFields.
    AWriter.Field("AccessCode", AccessCode);
    TVimoPkgAny::WriteFields(AWriter);
}

void TVimoPkgReq<TVimoPkgDataBase>::ReadFields(TVimoJsonReader &AReader)
{
    AReader.Field("AccessCode", AccessCode);
    TVimoPkgAny::ReadFields(AReader);
}

void TVimoPkgResp<TVimoPkgDataBase>::SetPkgParams(const QString &AAddrFrom, const QString &AAddrTo,
                                                  quint8 ASystemFrom, quint8 ASystemTo,
                                                  const QString &ACorrelationId)
{
    TVimoPkgAny::SetPkgParams(AAddrFrom, AAddrTo, ASystemFrom, ASystemTo, ACorrelationId);
    // The status is reset on every call, so reusing a response envelope clears an earlier error
    // code and message.
    StatusCode = 0;
    StatusMsg = TVimoPkgDataRespBase::GetStatusMsg(0);
}

void TVimoPkgResp<TVimoPkgDataBase>::SetPkgParams(const QString &AAddrFrom, const QString &AAddrTo,
                                                  const QString &ACorrelationId)
{
    TVimoPkgAny::SetPkgParams(AAddrFrom, AAddrTo, ACorrelationId);
    StatusCode = 0;
    StatusMsg = TVimoPkgDataRespBase::GetStatusMsg(0);
}

void TVimoPkgResp<TVimoPkgDataBase>::WriteFields(TVimoJsonWriter &AWriter) const
{
    AWriter.Field("StatusCode", StatusCode);
    AWriter.Field("StatusMsg", StatusMsg);
    TVimoPkgAny::WriteFields(AWriter);
}

void TVimoPkgResp<TVimoPkgDataBase>::ReadFields(TVimoJsonReader &AReader)
{
    // Status fields are read before the base fields, so a failure on StatusCode stops the reading
    // before the data object is rebuilt.
    AReader.Field("StatusCode", StatusCode);
    AReader.Field("StatusMsg", StatusMsg);
    TVimoPkgAny::ReadFields(AReader);
}
