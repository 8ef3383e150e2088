#include "platform/shell/HelpViewer.h"

#include "platform/core/Exception.h"
#include "platform/shell/ShellExecute.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace vimo {

namespace {

QString findViewer()
{
    const QString configured = qEnvironmentVariable("VIMO_HELP_VIEWER");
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
    const int code = shellExecute(viewer, QLatin1Char('"') + helpFile + QLatin1Char('"'), QString());
    if (code <= 32)
        throw Exception(QStringLiteral("Hjälpen kunde inte visas med %1: %2")
                            .arg(viewer, shellErrorText(code)));
}

}  // namespace vimo
