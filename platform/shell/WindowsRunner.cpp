/*
 * Reads the runner command line from the environment, trimmed so that a blank setting counts as
 * none, and recognizes Windows programs by file suffix alone.
 */
#include "platform/shell/WindowsRunner.h"

#include <QFileInfo>

namespace vimo {

QString windowsProgramRunner()
{
    return qEnvironmentVariable("VIMO_WINDOWS_RUNNER").trimmed();
}

bool isWindowsProgram(const QString &fileName)
{
    static const QStringList suffixes{QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"),
                                      QStringLiteral("cmd")};
    return suffixes.contains(QFileInfo(fileName).suffix(), Qt::CaseInsensitive);
}

}  // namespace vimo
