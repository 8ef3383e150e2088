#include "database/DatabaseNameRule.h"

#include "foundation/VimoBaseExceptions.h"
#include "platform/core/Format.h"

QString DatabaseNameFault(const QString &AName, int AMaxLength)
{
    for (const QChar c : AName) {
        if (c == QLatin1Char(']') || c == QLatin1Char('\'') || c == QLatin1Char('"'))
            return vimo::Format(QStringLiteral("det innehåller tecknet %s"), QString(c));
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("det innehåller ett styrtecken");
    }
    if (AName.size() > AMaxLength)
        return vimo::Format(QStringLiteral("det är längre än %d tecken"), AMaxLength);
    return QString();
}

void CheckDatabaseName(const QString &AName, int AMaxLength, const QString &AWhere)
{
    const QString fault = DatabaseNameFault(AName, AMaxLength);
    if (fault.isEmpty())
        return;
    const QString where = AWhere.isEmpty() ? QString() : QLatin1Char(' ') + AWhere;
    RaiseBasError(vimo::Format(QStringLiteral("Databasnamnet \"%s\"%s kan inte användas: %s."), AName, where, fault));
}

QString DatabaseSettingWhere(const QString &AKey)
{
    return vimo::Format(QStringLiteral("i inställningen %s (avsnittet Database i DuxSettings.ini)"), AKey);
}

QString LabWhere(const QString &ALabName)
{
    return vimo::Format(QStringLiteral("för labbet \"%s\""), ALabName);
}
