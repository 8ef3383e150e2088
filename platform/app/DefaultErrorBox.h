#pragma once

#include <QString>

#include <memory>

class QMessageBox;

namespace vimo {

// The platform's box for an error that no handler of the program takes: before the message
// loop, or before the program has set its own handler. The text always goes to standard error;
// a message box is shown only when there is a display to show it on (never on the offscreen or
// minimal platforms, where nobody could close it).
void showDefaultErrorBox(const QString &message);

// The box showDefaultErrorBox shows, not yet shown. The message is shown as written, never read
// as markup: it may be a server's or a driver's words, or what the user typed on the command line.
std::unique_ptr<QMessageBox> createDefaultErrorBox(const QString &message);

// True when a modal box can be seen and answered by a person.
bool hasInteractiveDisplay();

}  // namespace vimo
