/*
 * Wraps a shared library STOMP message and stores the system's fields as named message properties
 * or as the library's own header fields. Every accessor goes through Inner, which raises
 * EVimoMqException when no library message is held. Property setters also pass InnerForProperty,
 * which refuses protocol header names. Payload accessors pass InnerOfKind, which checks the body
 * kind first. Network errors while acknowledging become EVimoMqSendSocket, and times are returned
 * as local QDateTime values.
 */
#include "messaging/VimoMqMessage.h"

#include "messaging/VimoMqCommon.h"
#include "platform/stomp/StompError.h"
#include "platform/stomp/StompMessage.h"

using vimo::stomp::StompDestinationKind;
using vimo::stomp::StompMessage;

namespace {

// Each field is stored under one of these keys, so a reader must use the same key to find the
// value.
const QString PropAddrFrom = QStringLiteral("VimoAddrFrom");
const QString PropAddrTo = QStringLiteral("VimoAddrTo");
const QString PropSystemFrom = QStringLiteral("VimoSystemFrom");
const QString PropSystemTo = QStringLiteral("VimoSystemTo");
const QString PropName = QStringLiteral("VimoMessageName");
const QString PropMimeType = QStringLiteral("VimoMessageMimeType");
const QString PropStatusCode = QStringLiteral("VimoStatusCode");
const QString PropStatusMsg = QStringLiteral("VimoStatusMsg");
// Compared without regard to case when read, so a stored "json" still reads as mmtJson.
const QString MimeJson = QStringLiteral("JSON");

// Narrows a stored int to a system number. For example 255 passes, while 256 or -1 raises
// vimo::ERangeError instead of wrapping.
quint8 ToSystemNumber(int AValue)
{
    if (AValue < 0 || AValue > 255)
        throw vimo::ERangeError();
    return quint8(AValue);
}

// The broker counts from 1970 and sends 0 for a time it never set. The local offset is the
// one of the value's own date, so a summer time read in winter is still right.
QDateTime LocalTime(qint64 AMsSinceEpoch)
{
    if (AMsSinceEpoch <= 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(AMsSinceEpoch, Qt::LocalTime);
}

// Runs the action and returns its result. Only StompNetworkError is rethrown, as EVimoMqSendSocket
// with the library's text; every other exception passes through unchanged.
template <typename F>
auto MapNetworkErrors(F AAction)
{
    try {
        return AAction();
    } catch (const vimo::stomp::StompNetworkError &e) {
        throw EVimoMqSendSocket::ForCause(e.Message());
    }
}

}  // namespace

TVimoMqMessage::TVimoMqMessage(std::shared_ptr<StompMessage> ABtMessage)
    : FBtMessage(std::move(ABtMessage))
{
}

// A wrapper built without a library message fails here on first use, with "Inre meddelande
// saknas", instead of dereferencing null.
StompMessage &TVimoMqMessage::Inner() const
{
    if (!FBtMessage)
        throw EVimoMqException(0, QStringLiteral("Inre meddelande saknas"));
    return *FBtMessage;
}

StompMessage &TVimoMqMessage::InnerOfKind(TVimoMqMessagePayloadType AType) const
{
    // Inner runs first, so a missing message is reported before a wrong body kind.
    StompMessage &message = Inner();
    if (PayloadType() != AType)
        throw EVimoMqException(0, QStringLiteral("Felaktig typ av meddelande"));
    return message;
}

void TVimoMqMessage::Acknowledge()
{
    StompMessage &message = Inner();
    // An acknowledgement is a frame sent to the broker, which is why its network failures surface
    // as send-socket errors.
    MapNetworkErrors([&] { message.acknowledge(); });
}

void TVimoMqMessage::NegativeAcknowledge()
{
    StompMessage &message = Inner();
    MapNetworkErrors([&] {
        // StompNotSupportedError means the library cannot reject, so the message is acknowledged
        // instead. A network error from either call becomes EVimoMqSendSocket.
        try {
            message.negativeAcknowledge();
        } catch (const vimo::stomp::StompNotSupportedError &) {
            message.acknowledge();
        }
    });
}

bool TVimoMqMessage::CheckProperty(const QString &AKey) const
{
    return Inner().hasProperty(AKey);
}

TArrayOfString TVimoMqMessage::GetPropertyNames() const
{
    const QStringList names = Inner().propertyNames();
    return TArrayOfString(names.cbegin(), names.cend());
}

QString TVimoMqMessage::GetPropertyString(const QString &AKey) const
{
    return Inner().stringProperty(AKey);
}

int TVimoMqMessage::GetPropertyInt(const QString &AKey) const
{
    return Inner().intProperty(AKey);
}

bool TVimoMqMessage::GetPropertyBoolean(const QString &AKey) const
{
    return Inner().boolProperty(AKey);
}

StompMessage &TVimoMqMessage::InnerForProperty(const QString &AKey) const
{
    StompMessage &message = Inner();
    // Properties travel as headers of the frame, so one named like a header of the protocol
    // would take that header's place and send the message elsewhere or break the frame.
    if (StompMessage::isReservedHeader(AKey.toUtf8()))
        throw EVimoMqException(0, QStringLiteral("Felaktigt angiven parameter: ") + AKey);
    return message;
}

void TVimoMqMessage::SetPropertyString(const QString &AKey, const QString &AValue)
{
    InnerForProperty(AKey).setStringProperty(AKey, AValue);
}

void TVimoMqMessage::SetPropertyInt(const QString &AKey, int AValue)
{
    InnerForProperty(AKey).setIntProperty(AKey, AValue);
}

void TVimoMqMessage::SetPropertyBoolean(const QString &AKey, bool AValue)
{
    InnerForProperty(AKey).setBoolProperty(AKey, AValue);
}

QString TVimoMqMessage::AddrFrom() const { return GetPropertyString(PropAddrFrom); }
void TVimoMqMessage::SetAddrFrom(const QString &AValue) { SetPropertyString(PropAddrFrom, AValue); }
QString TVimoMqMessage::AddrTo() const { return GetPropertyString(PropAddrTo); }
void TVimoMqMessage::SetAddrTo(const QString &AValue) { SetPropertyString(PropAddrTo, AValue); }
// Reading applies the 0 to 255 check, so a stored 300 raises on read.
quint8 TVimoMqMessage::SystemFrom() const { return ToSystemNumber(GetPropertyInt(PropSystemFrom)); }
// The quint8 widens to int, so a value written here always passes the read check.
void TVimoMqMessage::SetSystemFrom(quint8 AValue) { SetPropertyInt(PropSystemFrom, AValue); }
quint8 TVimoMqMessage::SystemTo() const { return ToSystemNumber(GetPropertyInt(PropSystemTo)); }
void TVimoMqMessage::SetSystemTo(quint8 AValue) { SetPropertyInt(PropSystemTo, AValue); }
QString TVimoMqMessage::Name() const { return GetPropertyString(PropName); }
void TVimoMqMessage::SetName(const QString &AValue) { SetPropertyString(PropName, AValue); }
int TVimoMqMessage::StatusCode() const { return GetPropertyInt(PropStatusCode); }
void TVimoMqMessage::SetStatusCode(int AValue) { SetPropertyInt(PropStatusCode, AValue); }
QString TVimoMqMessage::StatusMsg() const { return GetPropertyString(PropStatusMsg); }
void TVimoMqMessage::SetStatusMsg(const QString &AValue) { SetPropertyString(PropStatusMsg, AValue); }

TVimoMqMessageMimeType TVimoMqMessage::MimeType() const
{
    // Any other stored value, including an empty one, reads as mmtUnknown.
    return GetPropertyString(PropMimeType).toLower() == MimeJson.toLower()
               ? TVimoMqMessageMimeType::mmtJson
               : TVimoMqMessageMimeType::mmtUnknown;
}

void TVimoMqMessage::SetMimeType(TVimoMqMessageMimeType AValue)
{
    // mmtUnknown writes an empty string; the property is not removed.
    SetPropertyString(PropMimeType, AValue == TVimoMqMessageMimeType::mmtJson ? MimeJson : QString());
}

QString TVimoMqMessage::Id() const
{
    return Inner().messageId();
}

QString TVimoMqMessage::CorrelationId() const
{
    return Inner().correlationId();
}

void TVimoMqMessage::SetCorrelationId(const QString &AValue)
{
    Inner().setCorrelationId(AValue);
}

TVimoMqMessageDeliveryMode TVimoMqMessage::DeliveryMode() const
{
    switch (Inner().deliveryMode()) {
    case vimo::stomp::StompDeliveryMode::NonPersistent: return TVimoMqMessageDeliveryMode::mdmNonPersistent;
    case vimo::stomp::StompDeliveryMode::Persistent: return TVimoMqMessageDeliveryMode::mdmPersistent;
    default: return TVimoMqMessageDeliveryMode::mdmUnknown;
    }
}

TVimoMqMessagePriority TVimoMqMessage::Priority() const
{
    // Below 4 reads as low, exactly 4 as normal, and above 4 as high. The queue sends 2, 4 and 6,
    // so each level reads back as it was sent; a 9 from another sender reads as mprHigh.
    const int priority = Inner().priority();
    if (priority < 4)
        return TVimoMqMessagePriority::mprLow;
    return priority == 4 ? TVimoMqMessagePriority::mprNormal : TVimoMqMessagePriority::mprHigh;
}

bool TVimoMqMessage::Redelivered() const
{
    return Inner().redelivered();
}

QString TVimoMqMessage::ReplyTo() const
{
    const auto &replyTo = Inner().replyTo();
    if (!replyTo)
        return {};
    // Only queues give their name away; a topic reads as no reply destination.
    QString prefix;
    switch (replyTo->kind) {
    case StompDestinationKind::Queue: prefix = QStringLiteral("queue://"); break;
    case StompDestinationKind::TemporaryQueue: prefix = QStringLiteral("temp-queue://"); break;
    default: return {};
    }
    return replyTo->name.isEmpty() ? QString() : prefix + replyTo->name;
}

QDateTime TVimoMqMessage::Timestamp() const
{
    return LocalTime(Inner().timestamp());
}

QDateTime TVimoMqMessage::Expiration() const
{
    return LocalTime(Inner().expiration());
}

TVimoMqMessagePayloadType TVimoMqMessage::PayloadType() const
{
    // Every body kind other than text reports mptBinary, so mptUnknown is never returned here.
    return Inner().bodyKind() == StompMessage::BodyKind::Text ? TVimoMqMessagePayloadType::mptText
                                                              : TVimoMqMessagePayloadType::mptBinary;
}

QString TVimoMqMessage::PayloadText() const
{
    return InnerOfKind(TVimoMqMessagePayloadType::mptText).text();
}

void TVimoMqMessage::SetPayloadText(const QString &AValue)
{
    // The body kind cannot be changed here: setting text on a binary message raises "Felaktig typ
    // av meddelande".
    InnerOfKind(TVimoMqMessagePayloadType::mptText).setText(AValue);
}

TArrayOfByte TVimoMqMessage::PayloadBytes() const
{
    const QByteArray &bytes = InnerOfKind(TVimoMqMessagePayloadType::mptBinary).bytes();
    // Returns a copy, so changing it does not touch the message until SetPayloadBytes is called.
    return TArrayOfByte(bytes.cbegin(), bytes.cend());
}

void TVimoMqMessage::SetPayloadBytes(const TArrayOfByte &AValue)
{
    // The cast only changes the pointer type from quint8 to char; the bytes are copied into the
    // QByteArray.
    InnerOfKind(TVimoMqMessagePayloadType::mptBinary)
        .setBytes(QByteArray(reinterpret_cast<const char *>(AValue.data()), qsizetype(AValue.size())));
}
