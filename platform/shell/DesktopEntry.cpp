#include "platform/shell/DesktopEntry.h"

#include "platform/shell/WindowsRunner.h"

#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStringList>

namespace vimo {

namespace {

// Escapes of the string value type: a backslash, and line breaks that would end the entry.
QString escapeValue(QString text)
{
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return text;
}

// One argument of the Exec key: quoted when it holds a reserved character, with '"', '`', '$'
// and '\' escaped inside the quotes; '%' doubled because it starts a field code.
QString quoteArgument(QString arg)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    arg.replace(QLatin1Char('%'), QLatin1String("%%"));
    bool needsQuotes = arg.isEmpty();
    for (QChar c : arg)
        needsQuotes = needsQuotes || reserved.contains(c);
    if (!needsQuotes)
        return arg;
    QString quoted;
    for (QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The command line of the entry before quoting. xdg-open opens exactly one file and takes no
// arguments, so a target that only it can start goes without them.
QStringList command(const DesktopEntry &entry)
{
    const QStringList arguments = QProcess::splitCommand(entry.arguments);
    if (isWindowsProgram(entry.target)) {
        const QStringList runner = QProcess::splitCommand(windowsProgramRunner());
        if (!runner.isEmpty())
            return runner + QStringList{entry.target} + arguments;
        return {QStringLiteral("xdg-open"), entry.target};
    }
    const QFileInfo target(entry.target);
    if (target.isFile() && target.isExecutable())
        return QStringList{entry.target} + arguments;
    return {QStringLiteral("xdg-open"), entry.target};
}

}  // namespace

QString desktopEntryExec(const DesktopEntry &entry)
{
    const QStringList args = command(entry);
    QStringList quoted;
    for (const QString &arg : args)
        quoted << quoteArgument(arg);
    return quoted.join(QLatin1Char(' '));
}

bool writeDesktopEntry(const QString &fileName, const DesktopEntry &entry)
{
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
    text += QStringLiteral("Name=") + escapeValue(entry.name) + QLatin1Char('\n');
    if (!entry.comment.isEmpty())
        text += QStringLiteral("Comment=") + escapeValue(entry.comment) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + escapeValue(desktopEntryExec(entry)) + QLatin1Char('\n');
    if (!entry.workingDir.isEmpty())
        text += QStringLiteral("Path=") + escapeValue(entry.workingDir) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    if (!file.commit())
        return false;
    return QFile::setPermissions(fileName, QFile::permissions(fileName) | QFile::ExeOwner |
                                               QFile::ExeGroup | QFile::ExeOther);
}

}  // namespace vimo
