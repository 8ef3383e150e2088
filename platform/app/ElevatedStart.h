#pragma once

#include <initializer_list>

namespace vimo {

// A program that runs with rights its caller lacks must take nothing from that caller that makes
// it load or run code: not Qt's command-line options (-platformpluginpath, -platform, -style,
// ...) and no environment variable that names plugins, libraries or programs. pkexec clears the
// environment itself; a start where real and effective user differ keeps the caller's. Root
// starting the program from its own shell lacks nothing and keeps them all.

// True when the caller lacks this process's rights: pkexec started it (PKEXEC_UID is set), real
// and effective user or group differ, or the kernel marked the start as one that raised rights
// (set-id or file capabilities).
bool runsWithRightsCallerLacks();

// Removes from the environment every variable by which a caller makes this process load or run
// code of its choosing (Qt's plugins, platform, theme and style; the libraries' modules; the
// platform's own programs and drivers; a temporary folder of the caller's; the names that the
// program adds in programOwn), and sets PATH to the system's folders. Call it before the application
// object and before any other thread.
void dropCallerCodeSettings(std::initializer_list<const char *> programOwn = {});

}  // namespace vimo
