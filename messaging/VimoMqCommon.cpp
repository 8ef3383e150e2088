#include "messaging/VimoMqCommon.h"

#include "foundation/VimoCommonStringUtils.h"

EVimoMqException::EVimoMqException(const QString &AMsg) : EVimoMqException(0, AMsg) {}

EVimoMqException::EVimoMqException(int ACode, const QString &AMsg)
    : vimo::Exception(AMsg), FCode(ACode)
{
}

QString TVimoMqCommon::GetUniqueId()
{
    return QString::fromLatin1(NewGuidAnsi());
}
