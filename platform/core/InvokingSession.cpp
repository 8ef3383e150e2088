/*
 * invokingSessionSuffix joins two optional parts read from the environment: the uid of the pkexec
 * caller and the display name made fit for file names. loginUserIds reads UID_MIN and UID_MAX line
 * by line from a login definitions file and keeps the defaults when the file cannot be opened or
 * the range read is reversed.
 */
#include "platform/core/InvokingSession.h"

#include <QFile>
#include <QRegularExpression>

namespace vimo {

namespace {

// The suffix becomes part of file names: keep it to a safe alphabet.
QString safeNamePart(QString text)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]"));
    // Each other character becomes one "_": display ":0.0" gives "_0.0".
    return text.replace(unsafe, QStringLiteral("_"));
}

QString invokingUserPart()
{
    bool isNumber = false;
    // A PKEXEC_UID that does not read as a number adds nothing.
    const qulonglong uid = qEnvironmentVariable("PKEXEC_UID").toULongLong(&isNumber);
    return isNumber ? QStringLiteral("-u%1").arg(uid) : QString();
}

QString displayPart()
{
    const QString display = qEnvironmentVariable("DISPLAY");
    return display.isEmpty() ? QString() : QStringLiteral("-d") + safeNamePart(display);
}

// One "NAME value" line of the login definitions; blanks and comments name nothing.
void takeLoginDefsLine(const QByteArray &line, LoginUserIds &ids)
{
    // simplified collapses tabs and runs of spaces, so "UID_MIN\t1000" splits into exactly two
    // words.
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() < 2 || words[0].startsWith('#'))
        return;
    bool isNumber = false;
    const qulonglong value = words[1].toULongLong(&isNumber, 10);
    // A value too large for uid_t is skipped and the earlier or default value stays.
    if (!isNumber || value > qulonglong(uid_t(-1)))
        return;
    if (words[0] == "UID_MIN")
        ids.first = uid_t(value);
    else if (words[0] == "UID_MAX")
        ids.last = uid_t(value);
}

}  // namespace

LoginUserIds loginUserIds(const QString &loginDefs)
{
    LoginUserIds ids;
    QFile file(loginDefs);
    if (!file.open(QIODevice::ReadOnly))
        return ids;
    while (!file.atEnd())
        takeLoginDefsLine(file.readLine(), ids);
    // A reversed range drops both values read, not just the wrong one: UID_MIN 70000 with no
    // UID_MAX meets the default 60000 and answers the defaults 1000 to 60000.
    return ids.first <= ids.last ? ids : LoginUserIds();
}

QString invokingSessionSuffix()
{
    return invokingUserPart() + displayPart();
}

}  // namespace vimo
