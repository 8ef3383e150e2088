#include "platform/shell/ShellExecute.h"

#include "platform/shell/OpenAsUser.h"
#include "platform/ui/AddressWindow.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <unistd.h>

namespace vimo {

namespace {

// "C:..." style drive letters aside, a scheme of two letters or more marks an address.
bool isAddress(const QString &text)
{
    const QUrl url(text);
    return url.isValid() && url.scheme().size() > 1 && !text.startsWith(QLatin1Char('/'));
}

// A page or document is the business of the user at the display. Run as root, the desktop's
// opener would start the user's browser or viewer as root: root's rights on the network and
// the files, the desktop's modules loaded as root. So it runs as the user who started the tool,
// and where no such user can be told it does not run at all: the user gets the address to
// copy.
int openUrl(const QUrl &url)
{
    if (::geteuid() != 0)
        return QDesktopServices::openUrl(url) ? ShellCode::Started : ShellCode::NoAssociation;
    if (const std::optional<InvokingUser> user = invokingUser())
        return openAsUser(url, *user) ? ShellCode::Started : ShellCode::NoAssociation;
    showAddressToCopy(url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded));
    return ShellCode::AccessDenied;
}

QString absoluteTarget(const QString &file, const QString &folder)
{
    if (QFileInfo(file).isAbsolute() || folder.isEmpty())
        return QFileInfo(file).absoluteFilePath();
    return QDir(folder).absoluteFilePath(file);
}

int startProgram(const QFileInfo &target, const QString &params, const QString &folder)
{
    const QString workDir = folder.isEmpty() ? target.absolutePath() : folder;
    const bool started = QProcess::startDetached(target.absoluteFilePath(),
                                                 QProcess::splitCommand(params), workDir);
    return started ? ShellCode::Started : ShellCode::AccessDenied;
}

int print(const QFileInfo &target)
{
    const bool started = QProcess::startDetached(QStringLiteral("lp"),
                                                 {target.absoluteFilePath()});
    return started ? ShellCode::Started : ShellCode::NoAssociation;
}

}  // namespace

namespace {

ShellExecuteHandler &installedHandler()
{
    static ShellExecuteHandler handler;
    return handler;
}

}  // namespace

ShellExecuteHandler setShellExecuteHandler(ShellExecuteHandler handler)
{
    ShellExecuteHandler previous = std::move(installedHandler());
    installedHandler() = std::move(handler);
    return previous;
}

int openAddress(const QUrl &url)
{
    if (const ShellExecuteHandler &handler = installedHandler())
        return handler(url.toString(), QString(), QString(), ShellVerb::Open);
    return openUrl(url);
}

int shellExecute(const QString &file, const QString &params, const QString &folder,
                 ShellVerb verb)
{
    if (const ShellExecuteHandler &handler = installedHandler())
        return handler(file, params, folder, verb);
    if (file.isEmpty())
        return ShellCode::FileNotFound;
    if (isAddress(file))
        return openUrl(QUrl(file));
    const QFileInfo target(absoluteTarget(file, folder));
    if (!target.exists())
        return QFileInfo::exists(target.absolutePath()) ? ShellCode::FileNotFound
                                                        : ShellCode::PathNotFound;
    if (verb == ShellVerb::Print)
        return target.isFile() ? print(target) : ShellCode::NoAssociation;
    if (target.isFile() && target.isExecutable())
        return startProgram(target, params, folder);
    return openUrl(QUrl::fromLocalFile(target.absoluteFilePath()));
}

QString shellErrorText(int code)
{
    switch (code) {
    case ShellCode::OutOfResources: return QStringLiteral("The system is out of resources.");
    case ShellCode::FileNotFound: return QStringLiteral("The system cannot find the file specified.");
    case ShellCode::PathNotFound: return QStringLiteral("The system cannot find the path specified.");
    case ShellCode::AccessDenied: return QStringLiteral("The program could not be started.");
    case ShellCode::NoAssociation:
        return QStringLiteral("There is no application associated with the given file.");
    default: break;
    }
    return code > 32 ? QStringLiteral("Started.") : QStringLiteral("Unknown error %1.").arg(code);
}

}  // namespace vimo
