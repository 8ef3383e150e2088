#include "platform/core/InvokingSession.h"

#include <QRegularExpression>

namespace vimo {

namespace {

// The suffix becomes part of file names: keep it to a safe alphabet.
QString safeNamePart(QString text)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]"));
    return text.replace(unsafe, QStringLiteral("_"));
}

QString invokingUserPart()
{
    bool isNumber = false;
    const qulonglong uid = qEnvironmentVariable("PKEXEC_UID").toULongLong(&isNumber);
    return isNumber ? QStringLiteral("-u%1").arg(uid) : QString();
}

QString displayPart()
{
    const QString display = qEnvironmentVariable("DISPLAY");
    return display.isEmpty() ? QString() : QStringLiteral("-d") + safeNamePart(display);
}

}  // namespace

QString invokingSessionSuffix()
{
    return invokingUserPart() + displayPart();
}

}  // namespace vimo
