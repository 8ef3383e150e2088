/*
 * Builds one trace line from a message's name, sender and receiver addresses with their system
 * numbers, and its correlation id, and sends it to the Information logger under a fixed title. The
 * send and receive entry points differ only in that title.
 */
#include "messaging/VimoMqLogging.h"

#include "foundation/VimoCsLogging.h"
#include "messaging/VimoMqMessage.h"
#include "platform/core/Format.h"

namespace {

// The line is built even while tracing is off; only the logger drops it then.
void LogMessage(const QString &ATitle, const TVimoMqMessage *AMessage)
{
    if (!AMessage)
        return;
    const QString name = AMessage->Name();
    const QString addrFrom = AMessage->AddrFrom();
    // SystemFrom and SystemTo raise vimo::ERangeError for a stored value outside 0 to 255, and
    // then no line is sent.
    const int systemFrom = AMessage->SystemFrom();
    const QString addrTo = AMessage->AddrTo();
    const int systemTo = AMessage->SystemTo();
    const QString correlationId = AMessage->CorrelationId();
    const QString value = vimo::Format(
        QStringLiteral("Namn: \"%s\", Från: \"%s\" (%d), Till: \"%s\" (%d), Korr.Id: \"%s\""),
        name, addrFrom, systemFrom, addrTo, systemTo, correlationId);
    CsInfo->Send(ATitle, value);
}

}  // namespace

void TVimoMqLogging::MessageSendLog(const TVimoMqMessage *AMessage)
{
    LogMessage(QStringLiteral("Meddelande till kö"), AMessage);
}

void TVimoMqLogging::MessageReceiveLog(const TVimoMqMessage *AMessage)
{
    LogMessage(QStringLiteral("Meddelande från kö"), AMessage);
}
