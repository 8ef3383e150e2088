/*
 * Shows a compiled help file by starting a viewer program on it through shellExecute, and turns
 * each failure into a vimo::Exception with a text for the user. The viewer comes from
 * VIMO_HELP_VIEWER, else from the first of xchm and kchmviewer found on PATH. When run as root
 * with a known invoking user, the viewer gets a path that user can read, which may be a copy.
 */
#include "platform/shell/HelpViewer.h"

#include "platform/core/Exception.h"
#include "platform/shell/ShellExecute.h"
#include "platform/shell/UserDocument.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace vimo {

namespace {

QString findViewer()
{
    const QString configured = qEnvironmentVariable("VIMO_HELP_VIEWER");
    // A relative name is looked up on PATH; when it is not found, the result is empty and the
    // built-in candidates are not tried, so the caller reports that there is no viewer.
    if (!configured.isEmpty())
        return QFileInfo(configured).isAbsolute() ? configured
                                                  : QStandardPaths::findExecutable(configured);
    for (const char *candidate : {"xchm", "kchmviewer"}) {
        const QString found = QStandardPaths::findExecutable(QLatin1String(candidate));
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

// Run as root, the viewer runs as the user (ShellExecute.h): it gets a help file the user can
// read, a copy of the user's own where the file beside the tool is root's alone.
QString helpFileForViewer(const QString &helpFile)
{
    if (::geteuid() != 0)
        return helpFile;
    const std::optional<InvokingUser> user = invokingUser();
    // With no user to name, the file is passed on unchanged.
    if (!user)
        return helpFile;
    const UserDocument document = documentForUser(helpFile, *user);
    if (document.path.isEmpty())
        throw Exception(QStringLiteral("Hjälpfilen %1 kan inte visas: %2").arg(helpFile, document.whyNot));
    return document.path;
}

}  // namespace

void showHelpContents(const QString &helpFile)
{
    if (helpFile.isEmpty() || !QFileInfo::exists(helpFile))
        throw Exception(QStringLiteral("Hjälpfilen finns inte: %1").arg(
            helpFile.isEmpty() ? QStringLiteral("programmet har ingen hjälpfil") : helpFile));
    const QString viewer = findViewer();
    if (viewer.isEmpty())
        throw Exception(QStringLiteral("Det finns inget program som kan visa hjälpfilen %1.\r"
                                       "Installera xchm eller ange ett program i VIMO_HELP_VIEWER.")
                            .arg(helpFile));
    const QString shown = helpFileForViewer(helpFile);
    // The quotes keep a path with spaces as a single argument when shellExecute splits the
    // parameters like a command line.
    const int code = shellExecute(viewer, QLatin1Char('"') + shown + QLatin1Char('"'), QString());
    // Codes of 32 and below are the Windows-style failure codes.
    if (code <= 32)
        throw Exception(QStringLiteral("Hjälpen kunde inte visas med %1: %2")
                            .arg(viewer, shellErrorText(code)));
}

}  // namespace vimo
