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

// True when the caller set VIMO_ROOT (a folder below which a trial keeps every folder the
// program writes) for a start with rights it lacks. Such a start must not honour it, since the
// caller's folder would steer what the program runs and writes; dropping it would turn the
// caller's trial into a run on the machine's own folders. The start must end before it writes
// anything. Ask before dropCallerCodeSettings, which removes it.
bool refusesCallersTrialRoot();

// Removes from the environment every variable by which a caller makes this process load or run
// code of its choosing (Qt's plugins, platform, theme and style; the libraries' modules; the
// platform's own programs and drivers; a temporary folder of the caller's; the names that the
// program adds in programOwn), and sets PATH to the system's folders. Call it before the application
// object and before any other thread.
void dropCallerCodeSettings(std::initializer_list<const char *> programOwn = {});

// Run as root, keeps the program from taking a bus address from the display: asked for the
// session bus with no address set, libdbus runs dbus-launch, which takes the address from
// whatever window of the display owns the bus's selection; with a session bus, Qt's
// accessibility takes its bus's address from the display's root window. Any program on the
// display can set them, to an address that makes whoever connects run a program of its choosing.
// An address the environment sets (root's own session's) stays; a missing one is set to an
// address that connects nowhere. Call it after dropCallerCodeSettings, before the application
// object.
void keepRootOffDisplayedBuses();

// Run as root, keeps the program from loading what the desktop chooses: Qt picks its platform
// theme by the desktop's name (XDG_CURRENT_DESKTOP and its kin, which sudo keeps), and the GTK 3
// theme it picks for GNOME, Xfce or MATE loads every module that the display's settings manager
// names (XSETTINGS, Gtk/Modules) by absolute path. Any program on the display can be that
// manager. Qt then takes no theme, palette or font of the desktop's and the program looks as Qt's
// own look makes it. A theme that root's own environment names (QT_QPA_PLATFORMTHEME) is root's
// choice and stays. The cursors are the X server's own (XCURSOR_THEME, XCURSOR_PATH name no
// folder), never a theme that the display's resources or settings manager name, for the program
// and what it starts as root. Call it before the application object.
void keepRootOffDesktopsChoices();

}  // namespace vimo
