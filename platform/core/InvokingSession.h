#pragma once

#include <QString>

#include <sys/types.h>

namespace vimo {

// The user ids that the system gives to people who log in: UID_MIN to UID_MAX of the login
// definitions, Debian's 1000 and 60000 where the file names neither. Below them are the system's
// accounts (daemon, the services' own), above them nobody (65534) and the ids that containers
// map. A uid outside names no person whose business a run as root could be.
struct LoginUserIds {
    uid_t first = 1000;
    uid_t last = 60000;

    bool contains(uid_t uid) const { return uid >= first && uid <= last; }
};

// The range as the login definitions (/etc/login.defs unless named) give it; a value that is not
// a number keeps the default, as does a range whose end lies before its start.
LoginUserIds loginUserIds(const QString &loginDefs = QStringLiteral("/etc/login.defs"));

// What tells one person's run of the tool from another's on the same machine, for the names of
// things that belong to one run's session: the single-instance lock and the private temporary
// folder. Started through pkexec, every administrator runs as root with neither
// XDG_RUNTIME_DIR nor TMPDIR, so the user id alone would give them all the same names; pkexec
// says who asked (PKEXEC_UID) and keeps the display (DISPLAY). On a terminal server two
// sessions of one user are told apart by their displays, as Windows keeps a session's objects
// apart.
// Answers "-u<invoking uid>" when PKEXEC_UID holds a user id, then "-d<display>" when DISPLAY
// is set (characters other than letters, digits, '_', '.' and '-' become '_'); empty when
// neither is set.
QString invokingSessionSuffix();

}  // namespace vimo
