#pragma once

#include <QString>
#include <QStringList>

namespace vimo {

// Windows programs cannot start on Linux by themselves. A runner that can start them (for
// example "wine") may be named in the environment variable VIMO_WINDOWS_RUNNER, as a command
// line to which the program and its arguments are appended.

// The runner's command line (split it like a shell command line); empty when none is
// configured.
QString windowsProgramRunner();

// Whether the file is a Windows program by its name (.exe, .com, .bat, .cmd in any case).
bool isWindowsProgram(const QString &fileName);

}  // namespace vimo
