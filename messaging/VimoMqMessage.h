#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace vimo::stomp {
class StompMessage;
}

enum class TVimoMqMessagePayloadType { mptUnknown, mptBinary, mptText };
enum class TVimoMqMessageMimeType { mmtUnknown, mmtJson };
enum class TVimoMqMessagePriority { mprUnknown, mprLow, mprNormal, mprHigh };
enum class TVimoMqMessageDeliveryMode { mdmUnknown, mdmNonPersistent, mdmPersistent };

using TArrayOfString = std::vector<QString>;
using TArrayOfByte = std::vector<quint8>;

// One broker message with the system's addressing and status fields, kept as named message
// properties so that any JMS client on the other side can read them. Whoever creates a wrapper
// (the queue) hands it the library message at once; the caller owns the wrapper.
class TVimoMqMessage {
public:
    explicit TVimoMqMessage(std::shared_ptr<vimo::stomp::StompMessage> ABtMessage = {});

    const std::shared_ptr<vimo::stomp::StompMessage> &BtMessage() const { return FBtMessage; }

    void Acknowledge();
    // Rejects the message; acknowledges it instead where the broker's protocol cannot reject.
    void NegativeAcknowledge();

    bool CheckProperty(const QString &AKey) const;
    TArrayOfString GetPropertyNames() const;
    QString GetPropertyString(const QString &AKey) const;
    int GetPropertyInt(const QString &AKey) const;
    bool GetPropertyBoolean(const QString &AKey) const;
    // A name the protocol uses for a header of its own ("destination", "content-length",
    // "receipt", ...) is refused with EVimoMqException "Felaktigt angiven parameter: NAME".
    void SetPropertyString(const QString &AKey, const QString &AValue);
    void SetPropertyInt(const QString &AKey, int AValue);
    void SetPropertyBoolean(const QString &AKey, bool AValue);

    QString AddrFrom() const;
    void SetAddrFrom(const QString &AValue);
    QString AddrTo() const;
    void SetAddrTo(const QString &AValue);
    // 0 to 255; a stored value outside that range raises vimo::ERangeError.
    quint8 SystemFrom() const;
    void SetSystemFrom(quint8 AValue);
    quint8 SystemTo() const;
    void SetSystemTo(quint8 AValue);
    QString Name() const;
    void SetName(const QString &AValue);
    TVimoMqMessageMimeType MimeType() const;
    void SetMimeType(TVimoMqMessageMimeType AValue);
    int StatusCode() const;
    void SetStatusCode(int AValue);
    QString StatusMsg() const;
    void SetStatusMsg(const QString &AValue);

    QString Id() const;
    QString CorrelationId() const;
    void SetCorrelationId(const QString &AValue);
    TVimoMqMessageDeliveryMode DeliveryMode() const;
    TVimoMqMessagePriority Priority() const;
    bool Redelivered() const;
    // "queue://NAME", "temp-queue://NAME"; empty without a reply destination.
    QString ReplyTo() const;
    // Local time; a null date-time when the broker set none.
    QDateTime Timestamp() const;
    QDateTime Expiration() const;

    TVimoMqMessagePayloadType PayloadType() const;
    QString PayloadText() const;
    void SetPayloadText(const QString &AValue);
    TArrayOfByte PayloadBytes() const;
    void SetPayloadBytes(const TArrayOfByte &AValue);

private:
    vimo::stomp::StompMessage &Inner() const;
    vimo::stomp::StompMessage &InnerOfKind(TVimoMqMessagePayloadType AType) const;
    vimo::stomp::StompMessage &InnerForProperty(const QString &AKey) const;

    std::shared_ptr<vimo::stomp::StompMessage> FBtMessage;
};
