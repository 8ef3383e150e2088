#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace vimo {

// Install: open as Open does, but an executable file is an installer that changes the machine
// and runs as the tool does (root too, when the tool is).
enum class ShellVerb { Open, Print, Install };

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
//
// Who runs what, when the tool runs as root on a user's display. Only what changes the machine
// is root's; whatever is the user's business runs as the user who started the tool (see
// OpenAsUser.h), with that user's environment and a session keyring of its own:
// - as the user: the desktop's opener with addresses, documents and folders, and the browser
//   or viewer it starts; every program started directly (the help viewer, the remote-support
//   program, the database tool); printing (the user owns the print job). A document or help
//   file the user cannot read (one in root's private temporary folder or Downloads) goes as a
//   copy of the user's own (UserDocument.h); where none can be made the user is told where it
//   lies and why it is not shown, and the answer is AccessDenied.
// - as root: an installer started with ShellVerb::Install (the add-ons under "Installera
//   övrigt"), and the tool's restart program (which the update starts itself, not through here).
// Where no such user can be told (root's own login on the display), programs and printing run
// as root, the display being root's own; an address or document then is not opened at all: it
// is shown in a window to copy, and the answer is AccessDenied.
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
