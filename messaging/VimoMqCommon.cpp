/*
 * Builds the message-queue error classes and makes GUID text for unique ids.
 */
#include "messaging/VimoMqCommon.h"

#include "foundation/VimoCommonStringUtils.h"
#include "platform/core/Format.h"

// Delegates with code 0, the code for errors without a particular one.
EVimoMqException::EVimoMqException(const QString &AMsg) : EVimoMqException(0, AMsg) {}

EVimoMqException::EVimoMqException(int ACode, const QString &AMsg)
    : vimo::Exception(AMsg), FCode(ACode)
{
}

EVimoMqSendSocket EVimoMqSendSocket::ForCause(const QString &ACause)
{
    return EVimoMqSendSocket(0, vimo::Format(QStringLiteral("Fel vid skrivning till nätverksport: %s"), ACause));
}

QString TVimoMqCommon::GetUniqueId()
{
    return QString::fromLatin1(NewGuidAnsi());
}
