/*
 * Builds the path of the remote-support client, beside the running program or in a given folder,
 * and starts it through the shell. When no file is there it opens the support page instead, and
 * the page's address is built from two fixed parts.
 */
#include "foundation/RSUtils.h"

#include "foundation/ShellUtils.h"
#include "platform/folders/Paths.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
const char *const SRemoteSupportExe = "TeamViewerQS.exe";
const char *const SRemoteSupportHost = "http://www.kestrova.se";
const char *const SRemoteSupportPage = "/fjarrstyrning";
}  // namespace

QString TRSUtils::GetRemoteSupportExeName(const QString &APath)
{
    const QString folder = APath.isEmpty() ? QCoreApplication::applicationDirPath() : APath;
    return vimo::includeTrailingDelimiter(folder) + QLatin1String(SRemoteSupportExe);
}

QString TRSUtils::RemoteSupportUrl()
{
    return QLatin1String(SRemoteSupportHost) + QLatin1String(SRemoteSupportPage);
}

bool TRSUtils::RunRemoteSupportExe(const QString &APath)
{
    const QString exeName = GetRemoteSupportExeName(APath);
    // isFile rejects a folder with the same name, and a shell result above 32 counts as a started
    // client.
    if (QFileInfo(exeName).isFile())
        return TShellUtilObj::ShellExec(exeName, QString(), QString(), false) > 32;
    return RunRemoteSupportWebb();
}

bool TRSUtils::RunRemoteSupportWebb()
{
    return TShellUtilObj::RunInternetPgm(RemoteSupportUrl());
}
