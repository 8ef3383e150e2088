#pragma once

#include "messaging/VimoJsonMapper.h"
#include "messaging/VimoPkgData.h"

#include <QString>

#include <memory>

// Envelopes: a package's name and addressing around its data object. The specialisations over
// TVimoPkgDataBase hold the fields and are the types that code handles every package through;
// the templates over a concrete data class add the typed data and the class's name.

enum class TVimoPkgType { ptBase, ptRequest, ptResponse };

// Process-wide values that fill empty addressing. Nothing assigns them today.
class TVimoPkgDefaults {
public:
    TVimoPkgDefaults() = delete;

    static inline QString AccessCode;
    static inline QString AddrFrom;
    static inline QString AddrTo;
    static inline quint8 SystemFrom = 0;
    static inline quint8 SystemTo = 0;
};

template <typename T>
class TVimoPkgBase;
template <typename T>
class TVimoPkgReq;
template <typename T>
class TVimoPkgResp;

using TVimoPkgAny = TVimoPkgBase<TVimoPkgDataBase>;
using TVimoPkgReqAny = TVimoPkgReq<TVimoPkgDataBase>;
using TVimoPkgRespAny = TVimoPkgResp<TVimoPkgDataBase>;

template <>
class TVimoPkgBase<TVimoPkgDataBase> {
public:
    virtual ~TVimoPkgBase();
    TVimoPkgBase(const TVimoPkgBase &) = delete;
    TVimoPkgBase &operator=(const TVimoPkgBase &) = delete;

    // Frees the envelope, and its data object first when APkgDataFree. Nothing for nullptr.
    static void Free(TVimoPkgBase *APkg, bool APkgDataFree);

    TVimoPkgType PkgType() const { return GetPkgType(); }
    virtual TVimoPkgType GetPkgType() const { return TVimoPkgType::ptBase; }
    // The data class's description and name, whatever the static type.
    virtual QString PkgDescr() const { return TVimoPkgDataBase::GetPkgDataDescr(); }
    virtual QString PkgClassName() const { return TVimoPkgDataBase::GetPkgDataName(); }

    // Addressing: an empty text or a system number 0 takes the default; an empty correlation id
    // a new one. The short form leaves the system numbers as they are.
    void SetPkgParams(const QString &AAddrFrom, const QString &AAddrTo, quint8 ASystemFrom,
                      quint8 ASystemTo, const QString &ACorrelationId);
    void SetPkgParams(const QString &AAddrFrom, const QString &AAddrTo, const QString &ACorrelationId);

    // The JSON object of the envelope with the given mapping context (a fresh one for none).
    TVimoJson ToJson(const TVimoJsonCtx *ACtx = nullptr) const;
    // The fields of the actual envelope class, subclass fields first.
    virtual void WriteFields(TVimoJsonWriter &AWriter) const;
    // Every field from JSON, the data object made anew (nullptr for a null or absent member).
    virtual void ReadFields(TVimoJsonReader &AReader);

    // Whether freeing the envelope frees its data object too.
    bool OwnsPkgData() const { return FOwnsPkgData; }
    void SetOwnsPkgData(bool AValue) { FOwnsPkgData = AValue; }
    // Hands the data object over to the caller.
    TVimoPkgDataBase *ReleasePkgData();

    QString PkgName;
    QString AddrFrom;
    QString AddrTo;
    quint8 SystemFrom = 0;
    quint8 SystemTo = 0;
    QString CorrelationId;
    TVimoPkgDataBase *PkgData = nullptr;

protected:
    TVimoPkgBase(TVimoPkgDataBase *AData, bool AOwnsData, const QString &APkgName);
    virtual TVimoPkgDataBase *NewPkgData() const { return new TVimoPkgDataBase; }

    void SetAddressing(const QString &AAddrFrom, const QString &AAddrTo, const quint8 *ASystemFrom,
                       const quint8 *ASystemTo, const QString &ACorrelationId);

private:
    bool FOwnsPkgData = false;
};

template <>
class TVimoPkgReq<TVimoPkgDataBase> : public TVimoPkgAny {
public:
    TVimoPkgType GetPkgType() const override { return TVimoPkgType::ptRequest; }

    // The base forms with a new correlation id, then the access code (empty: the default).
    void SetPkgParams(const QString &AAddrFrom, const QString &AAddrTo, quint8 ASystemFrom,
                      quint8 ASystemTo, const QString &AAccessCode);
    void SetPkgParams(const QString &AAddrFrom, const QString &AAddrTo, const QString &AAccessCode);

    void WriteFields(TVimoJsonWriter &AWriter) const override;
    void ReadFields(TVimoJsonReader &AReader) override;

    QString AccessCode;

protected:
    using TVimoPkgAny::TVimoPkgAny;
};

template <>
class TVimoPkgResp<TVimoPkgDataBase> : public TVimoPkgAny {
public:
    TVimoPkgType GetPkgType() const override { return TVimoPkgType::ptResponse; }

    // The base forms, then status 0 "OK".
    void SetPkgParams(const QString &AAddrFrom, const QString &AAddrTo, quint8 ASystemFrom,
                      quint8 ASystemTo, const QString &ACorrelationId);
    void SetPkgParams(const QString &AAddrFrom, const QString &AAddrTo, const QString &ACorrelationId);

    void WriteFields(TVimoJsonWriter &AWriter) const override;
    // A missing or non-integer StatusCode fails the reading.
    void ReadFields(TVimoJsonReader &AReader) override;

    qint32 StatusCode = 0;
    QString StatusMsg;

protected:
    using TVimoPkgAny::TVimoPkgAny;
};

// The typed layer, shared by the three envelope kinds.
template <typename TBase, typename T>
class TVimoPkgTyped : public TBase {
public:
    // With APkgDataCreate a new T becomes the data object (freed with the envelope); otherwise
    // AObject (which may be nullptr) stays the caller's.
    explicit TVimoPkgTyped(bool APkgDataCreate, T *AObject = nullptr)
        : TBase(APkgDataCreate ? new T : AObject, APkgDataCreate, T::GetPkgDataName())
    {
    }

    static QString GetPkgDescr() { return T::GetPkgDataDescr(); }
    static QString GetPkgName() { return T::GetPkgDataName(); }
    QString PkgDescr() const override { return GetPkgDescr(); }
    QString PkgClassName() const override { return GetPkgName(); }

    T *Data() const { return static_cast<T *>(this->PkgData); }

protected:
    TVimoPkgDataBase *NewPkgData() const override { return new T; }
};

template <typename T>
class TVimoPkgBase : public TVimoPkgTyped<TVimoPkgAny, T> {
public:
    using TVimoPkgTyped<TVimoPkgAny, T>::TVimoPkgTyped;
};

template <typename T>
class TVimoPkgReq : public TVimoPkgTyped<TVimoPkgReqAny, T> {
public:
    using TVimoPkgTyped<TVimoPkgReqAny, T>::TVimoPkgTyped;
};

template <typename T>
class TVimoPkgResp : public TVimoPkgTyped<TVimoPkgRespAny, T> {
public:
    using TVimoPkgTyped<TVimoPkgRespAny, T>::TVimoPkgTyped;
};
