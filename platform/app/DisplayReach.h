#pragma once

#include <QStringList>

namespace vimo {

// Whether a Qt program can show its windows here. Qt ends a program that finds no display with an
// abort and advice to reinstall it; asked before the application object exists, a program can
// say in its own words that there is nowhere to show a window (a start over ssh, on a console).

// The platforms Qt tries for the windows, in its order: "-platform" among the arguments Qt gets,
// else QT_QPA_PLATFORM, else Qt's default for the session (Wayland where XDG_SESSION_TYPE says
// so), which ends with xcb. Options after a platform's name (":...") are left off.
QStringList qtPlatformChoice(int argc, char **argv);

// True when one of APlatforms can show a window here: xcb when the X server that DISPLAY names
// takes a connection, a Wayland platform when a compositor takes one at WAYLAND_DISPLAY (or the
// socket a compositor handed over). A platform of any other kind (offscreen, a frame buffer) is
// not judged here and counts as able.
bool canShowWindows(const QStringList &APlatforms);

}  // namespace vimo
