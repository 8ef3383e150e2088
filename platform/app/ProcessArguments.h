#pragma once

#include <QStringList>

namespace vimo {

// The command line as the process got it. QApplication takes its own options (-style,
// -platform, -reverse, -session, ...) out of argv and arguments(); a program that must see
// every argument the user typed records them before the application object exists.
void recordProcessArguments(int argc, const char *const *argv);

// The recorded arguments, the program itself first; before any recording (tests), those of the
// application object, else none.
QStringList processArguments();

}  // namespace vimo
