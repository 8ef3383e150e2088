#include "platform/shell/ShellExecute.h"

#include "platform/shell/OpenAsUser.h"
#include "platform/shell/UserDocument.h"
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

// Run as root with a user to name: the one the programs that are the user's business run as.
std::optional<InvokingUser> userToRunAs()
{
    return ::geteuid() == 0 ? invokingUser() : std::nullopt;
}

// A document that the user's program can read, or nothing: then the user is told where the
// document lies and why it is not shown.
std::optional<QString> readableByUser(const QString &path, const InvokingUser &user)
{
    const UserDocument document = documentForUser(path, user);
    if (document.path.isEmpty()) {
        showAddressToCopy(path, document.whyNot);
        return std::nullopt;
    }
    return document.path;
}

// A page or document is the business of the user at the display. Run as root, the desktop's
// opener would start the user's browser or viewer as root: root's rights on the network and
// the files, the desktop's modules loaded as root. So it runs as the user who started the tool,
// on a document the user can read, and where no such user can be told it does not run at all:
// the user gets the address to copy.
int openUrl(const QUrl &url)
{
    if (::geteuid() != 0)
        return QDesktopServices::openUrl(url) ? ShellCode::Started : ShellCode::NoAssociation;
    const std::optional<InvokingUser> user = invokingUser();
    if (!user) {
        showAddressToCopy(url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded));
        return ShellCode::AccessDenied;
    }
    if (!url.isLocalFile())
        return openAsUser(url, *user) ? ShellCode::Started : ShellCode::NoAssociation;
    const std::optional<QString> document = readableByUser(url.toLocalFile(), *user);
    if (!document)
        return ShellCode::AccessDenied;
    return openAsUser(QUrl::fromLocalFile(*document), *user) ? ShellCode::Started : ShellCode::NoAssociation;
}

QString absoluteTarget(const QString &file, const QString &folder)
{
    if (QFileInfo(file).isAbsolute() || folder.isEmpty())
        return QFileInfo(file).absoluteFilePath();
    return QDir(folder).absoluteFilePath(file);
}

// A program that changes nothing of the machine's runs as the user (see the header); an
// installer runs as the tool does.
int startProgram(const QFileInfo &target, const QString &params, const QString &folder, ShellVerb verb)
{
    const QString workDir = folder.isEmpty() ? target.absolutePath() : folder;
    const QStringList args = QProcess::splitCommand(params);
    const std::optional<InvokingUser> user = verb == ShellVerb::Install ? std::nullopt : userToRunAs();
    const bool started = user ? startAsUser(target.absoluteFilePath(), args, workDir, *user)
                              : QProcess::startDetached(target.absoluteFilePath(), args, workDir);
    return started ? ShellCode::Started : ShellCode::AccessDenied;
}

// The print job is the user's: run as root, lp would make root the job's owner.
int print(const QFileInfo &target)
{
    const std::optional<InvokingUser> user = userToRunAs();
    if (!user) {
        const bool started = QProcess::startDetached(QStringLiteral("lp"), {target.absoluteFilePath()});
        return started ? ShellCode::Started : ShellCode::NoAssociation;
    }
    const QString lp = userProgram(QStringLiteral("lp"));
    if (lp.isEmpty())
        return ShellCode::NoAssociation;
    const std::optional<QString> document = readableByUser(target.absoluteFilePath(), *user);
    if (!document)
        return ShellCode::AccessDenied;
    return startAsUser(lp, {*document}, user->home, *user) ? ShellCode::Started : ShellCode::NoAssociation;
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
        return startProgram(target, params, folder, verb);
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
