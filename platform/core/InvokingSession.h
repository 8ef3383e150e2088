#pragma once

#include <QString>

namespace vimo {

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
