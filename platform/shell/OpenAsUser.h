#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <sys/types.h>

namespace vimo {

// The person behind a run as root: the user whose display it is and whose business a web page
// or a document is. Root runs the administration; a browser or viewer started as root would
// have root's rights on the network and the files and would load the desktop's modules as root.
struct InvokingUser {
    uid_t uid = 0;
    gid_t gid = 0;
    QString name;
    QString home;
    QString shell;
};

// Who started this run, as Synaptic tells it: PKEXEC_UID, else SUDO_UID, else the login uid
// of /proc/self/loginuid, which su, sudo and pkexec all leave as it was. A source that names
// root (root is nobody's user), a uid without a passwd entry, or no number at all tells
// nobody, and the next source is asked. Empty when none tells a user.
std::optional<InvokingUser> invokingUser();

// The environment the user's opener gets, "NAME=value" each: what a login of the user's would
// have for this display, and nothing of root's. HOME, USER, LOGNAME and SHELL from the passwd
// entry, PATH the system's ordinary user PATH, the display (DISPLAY, XAUTHORITY,
// WAYLAND_DISPLAY) and the language variables as this run has them, and the user's runtime
// folder and session bus where they exist and belong to the user.
QStringList openerEnvironment(const InvokingUser &user);

// Starts the program with the arguments as the user: the user's groups and ids for good, the
// environment above, in the working folder (the root folder when the user cannot enter it).
// Detached: its own session, nothing of ours open in it, its output discarded. True when the
// program was executed; false when the change of user or the start failed.
bool startAsUser(const QString &program, const QStringList &args, const QString &workDir,
                 const InvokingUser &user);

// Hands the address (a local file as its path) to the desktop's opener, xdg-open from the
// system's PATH, run as the user with the environment above, in the user's home. The opener is
// detached: its own session, nothing of ours open in it, its output discarded. True when it
// was started; false when there is no opener or the change of user failed.
bool openAsUser(const QUrl &url, const InvokingUser &user);

}  // namespace vimo
