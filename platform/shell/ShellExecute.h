#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace vimo {

enum class ShellVerb { Open, Print };

// Result codes in the manner of the Windows shell: above 32 means started; the others say why not.
namespace ShellCode {
constexpr int Started = 42;
constexpr int OutOfResources = 0;
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int AccessDenied = 5;
constexpr int NoAssociation = 31;
}  // namespace ShellCode

// Opens (or prints) a file, folder or address the way a desktop does:
// - an address with a scheme (http:, https:, mailto:, file:) goes to the desktop's opener;
// - an executable file is started detached with the parameters (split like a command line)
//   in the given folder (the file's own folder when that is empty);
// - any other existing file or folder is opened with its associated program;
// - printing hands the file to "lp".
// A missing file is reported (FileNotFound or PathNotFound), never started.
// Run as root, what goes to the desktop's opener (addresses, documents, folders) is opened as
// the user who started the tool (see OpenAsUser.h), with that user's environment; where no such
// user can be told nothing is started: the address is shown in a window to copy, and the
// answer is AccessDenied. Programs started directly and printing run as the tool does.
int shellExecute(const QString &file, const QString &params, const QString &folder,
                 ShellVerb verb = ShellVerb::Open);

// Opens an address (a link the tool shows) as shellExecute opens one, never as a program.
int openAddress(const QUrl &url);

// Takes over every shellExecute and openAddress call while installed (null: back to the
// desktop) and answers the one it replaced; tests record what would have been started instead
// of starting it.
using ShellExecuteHandler =
    std::function<int(const QString &file, const QString &params, const QString &folder, ShellVerb verb)>;
ShellExecuteHandler setShellExecuteHandler(ShellExecuteHandler handler);

// A short text for a result code of shellExecute.
QString shellErrorText(int code);

}  // namespace vimo
