#pragma once

#include <QString>

namespace vimo {

// A freedesktop launcher (.desktop file): the Linux form of a shell shortcut.
struct DesktopEntry {
    QString name;          // shown under the icon
    QString comment;       // tool tip
    QString target;        // full path of the file to start or open
    QString arguments;     // command-line arguments, split like a shell command line
    QString workingDir;
};

// The Exec line of the entry, quoted by the desktop-entry rules: an executable target runs with
// the arguments; a Windows program runs through the configured Windows runner with them, or,
// without a runner, is handed to xdg-open alone; any other file is opened with xdg-open, which
// takes no arguments.
QString desktopEntryExec(const DesktopEntry &entry);

// Writes the entry to the file (replacing it atomically) and makes it executable, which
// desktops ask of a trusted launcher. False when it cannot be written.
bool writeDesktopEntry(const QString &fileName, const DesktopEntry &entry);

}  // namespace vimo
