/*
 * Sends packages over a message queue. Each public send first runs the argument checks, then
 * CreatePkgMessage copies the envelope's addressing into a text message whose body PkgToJson
 * builds with the converter context. A one-way send ends with the queue's Send. A request waits
 * through SendRequest, and ReadResponse parses the reply with a depth bound and fills the response
 * envelope before CheckPkgStatus turns a non-zero status into an exception. A TMethodTrace object
 * logs entry and exit even when a step raises.
 */
#include "messaging/VimoPkgMgr.h"

#include "foundation/VimoCsLogging.h"
#include "messaging/VimoMqLogging.h"
#include "messaging/VimoPkgConvert.h"

#include <stdexcept>

namespace {

const QString CClassName = QStringLiteral("TVimoPkgMgrSend");

// A package nests a few levels. The JSON library copies nested values recursively while it
// builds an object, so a reply nested deeper than this is refused before it can use up the stack.
constexpr int CMaxJsonDepth = 64;

TVimoJson ParseBounded(const QString &AText)
{
    // The callback sees the depth of each value during parsing, and raising there stops the parse.
    // A reply 65 levels deep therefore fails before it is built, while 64 levels still pass;
    // returning true keeps every value.
    return TVimoJson::parse(AText.toStdString(), [](int ADepth, TVimoJson::parse_event_t, TVimoJson &) {
        if (ADepth > CMaxJsonDepth)
            throw std::length_error("JSON nested too deep");
        return true;
    });
}

}  // namespace

void TVimoPkgMgrBase::CheckQueue(const TVimoMqQueue *AQueue)
{
    if (!AQueue)
        throw EVimoMqException(0, QString::fromUtf8("Ingen kö angiven"));
}

void TVimoPkgMgrBase::CheckPkg(const TVimoPkgAny *APkg)
{
    if (!APkg)
        throw EVimoMqException(0, QString::fromUtf8("Inget paket angivet"));
}

void TVimoPkgMgrBase::CheckTimeToLive(int ATimeToLive)
{
    if (ATimeToLive < 0)
        throw EVimoMqException(0, QString::fromUtf8("Paketets maximala livstid är felaktigt angiven."));
}

void TVimoPkgMgrBase::CheckTimeOut(int ATimeOut)
{
    if (ATimeOut < 0)
        throw EVimoMqException(0, QString::fromUtf8("Paketets tid att vänta på svarspaket är felaktigt angiven."));
}

void TVimoPkgMgrBase::CheckPkgStatus(const TVimoPkgRespAny *APkg)
{
    CheckPkg(APkg);
    // The null check comes first because the status is read through the pointer. A status of, say,
    // -3 raises with code -3 and the reply's own text.
    if (APkg->StatusCode != 0)
        throw EVimoMqException(APkg->StatusCode, APkg->StatusMsg);
}

void SetPkgBaseParams(TVimoPkgAny &APkg, const QString &AAddrFrom, const QString &AAddrTo,
                      quint8 ASystemFrom, quint8 ASystemTo, const QString &ACorrelationId)
{
    APkg.SetPkgParams(AAddrFrom, AAddrTo, ASystemFrom, ASystemTo, ACorrelationId);
}

void SetPkgReqParams(TVimoPkgReqAny &APkg, const QString &AAddrFrom, const QString &AAddrTo,
                     quint8 ASystemFrom, quint8 ASystemTo, const QString &AAccessCode)
{
    APkg.SetPkgParams(AAddrFrom, AAddrTo, ASystemFrom, ASystemTo, AAccessCode);
}

// The exit text is kept for the destructor, which runs whether the send returns or raises.
TVimoPkgMgrSend::TMethodTrace::TMethodTrace(const QString &AEntry, const QString &AExit) : FExit(AExit)
{
    CsMethod->EnterMethod(CClassName, AEntry);
}

TVimoPkgMgrSend::TMethodTrace::~TMethodTrace() { CsMethod->ExitMethod(CClassName, FExit); }

void TVimoPkgMgrSend::TraceData(const QString &ADescr)
{
    CsDebug->Send(QString::fromUtf8("Sänder paketdata till kö"), ADescr);
}

std::unique_ptr<TVimoMqMessage> TVimoPkgMgrSend::CreatePkgMessage(TVimoMqQueue *AQueue, const TVimoPkgAny &APkg)
{
    auto message = AQueue->CreateMessage(TVimoMqMessagePayloadType::mptText);
    message->SetAddrFrom(APkg.AddrFrom);
    message->SetAddrTo(APkg.AddrTo);
    message->SetCorrelationId(APkg.CorrelationId);
    message->SetMimeType(TVimoMqMessageMimeType::mmtJson);
    message->SetName(APkg.PkgName);
    message->SetPayloadText(PkgToJson(&APkg));
    message->SetSystemFrom(APkg.SystemFrom);
    message->SetSystemTo(APkg.SystemTo);
    // Only a response carries a status, so a request's message gets no status code or text.
    if (APkg.PkgType() == TVimoPkgType::ptResponse) {
        const auto &response = static_cast<const TVimoPkgRespAny &>(APkg);
        message->SetStatusCode(response.StatusCode);
        message->SetStatusMsg(response.StatusMsg);
    }
    return message;
}

void TVimoPkgMgrSend::MessageSend(TVimoMqQueue *AQueue, const TVimoPkgAny *APackage,
                                  TVimoMqMessagePriority APriority, TVimoMqMessageDeliveryMode ADeliveryMode,
                                  int ATimeToLive)
{
    // The trace is built before the checks, so a refused argument still logs both entry and exit.
    TMethodTrace trace(QString::asprintf("MessageSend(%p, %p, %d, %d, %d)", static_cast<void *>(AQueue),
                                         static_cast<const void *>(APackage), int(APriority), int(ADeliveryMode),
                                         ATimeToLive),
                       QStringLiteral("MessageSend()"));
    CheckQueue(AQueue);
    CheckPkg(APackage);
    CheckTimeToLive(ATimeToLive);
    CsDebug->Send(QString::fromUtf8("Sänder paket till kö"), APackage->PkgDescr());
    const auto message = CreatePkgMessage(AQueue, *APackage);
    AQueue->Send(message.get(), ADeliveryMode, APriority, ATimeToLive);
    // This log runs only after Send returns, so a send that raises is not logged.
    TVimoMqLogging::MessageSendLog(message.get());
}

void TVimoPkgMgrSend::SendReceive(TVimoMqQueue *AQueue, const TVimoPkgReqAny *APkg,
                                  TVimoMqMessagePriority APriority, TVimoMqMessageDeliveryMode ADeliveryMode,
                                  int ATimeToLive, int ATimeOut, TVimoPkgRespAny &AResponse)
{
    TMethodTrace trace(QString::asprintf("MessageSendReceive(%p, %p, %d, %d, %d)", static_cast<void *>(AQueue),
                                         static_cast<const void *>(APkg), int(APriority), int(ADeliveryMode),
                                         ATimeToLive),
                       QStringLiteral("MessageSendReceive()"));
    CheckQueue(AQueue);
    CheckPkg(APkg);
    CheckTimeToLive(ATimeToLive);
    CheckTimeOut(ATimeOut);
    CsDebug->Send(QString::fromUtf8("Sänder paket till kö"), APkg->PkgDescr());
    const auto request = CreatePkgMessage(AQueue, *APkg);
    const auto reply = AQueue->SendRequest(request.get(), ADeliveryMode, APriority, ATimeToLive, ATimeOut);
    // A null reply means nothing arrived within ATimeOut. Code -2 matches the status text that
    // GetStatusMsg gives for -2.
    if (!reply)
        throw EVimoMqResponseTimeout(-2, QString::fromUtf8("Inget svar mottaget från motparten"));
    ReadResponse(reply->PayloadText(), AResponse);
    // Reading comes before the status check, so a reply that cannot be read raises a decoding
    // error rather than a status error. The request is logged only when both steps pass.
    CheckPkgStatus(&AResponse);
    TVimoMqLogging::MessageSendLog(request.get());
}

QString TVimoPkgMgrSend::PkgToJson(const TVimoPkgAny *APkg)
{
    // No package gives an empty text rather than an error, unlike a failed encoding.
    if (!APkg)
        return QString();
    QString text;
    try {
        TVimoJsonCtx ctx;
        TVimoPkgConvert::SerialToInitialize(&ctx);
        const TVimoJson json = APkg->ToJson(&ctx);
        if (json.is_object())
            text = QString::fromStdString(json.dump());
    } catch (const std::exception &) {
        text.clear();
    }
    // A raised error and a result that is not a JSON object both leave the text empty and end here
    // as one serialize error.
    if (text.isEmpty())
        throw EVimoMqSerializeFailed(0, QString::fromUtf8("Misslyckades att koda paketet"));
    return text;
}

void TVimoPkgMgrSend::ReadResponse(const QString &AText, TVimoPkgRespAny &AResponse)
{
    // Each failure maps to its own exception: empty text and unparsable or too deeply nested text
    // give a decoding error, while the literal null gives an illegal-package error.
    if (AText.isEmpty())
        throw EVimoMqDeserializeFailed(0, QString::fromUtf8("Misslyckade att avkoda paketet pga tomt innehåll"));
    TVimoJson json;
    try {
        json = ParseBounded(AText);
    } catch (const std::exception &) {
        throw EVimoMqDeserializeFailed(0, QString::fromUtf8("Misslyckade att avkoda paketet"));
    }
    if (json.is_null())
        throw EVimoMqIllegalPackage(0, QString::fromUtf8("Ogiltigt paketinnehåll i meddelande"));
    try {
        // Any other value that is not an object, such as an array or a number, is refused before
        // any field is read.
        if (!json.is_object())
            throw EVimoJsonRead("not an object");
        TVimoJsonCtx ctx;
        TVimoPkgConvert::SerialFromInitialize(&ctx);
        TVimoJsonReader reader(ctx, json);
        AResponse.ReadFields(reader);
    } catch (const std::exception &) {
        throw EVimoMqDeserializeFailed(0, QString::fromUtf8("Misslyckade att avkoda paketet"));
    }
}
