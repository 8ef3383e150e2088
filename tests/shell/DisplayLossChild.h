#pragma once

// For a case that DisplayLossTest runs in a child process on the test's display, its work held at
// a gate of the test's: the folder the two share, the gate, and what the child writes down for
// the test to read once it has ended.

#include <QByteArray>
#include <QString>

namespace displayloss {

inline const char *const kFolderVariable = "VIMO_DISPLAY_LOSS_FOLDER";

// The shared folder; empty when the case runs on its own (it then skips).
QString ChildFolder();
// From now on Qt's exit() is noticed as it begins: what the child writes down afterwards, it
// writes only by the luck of a slow end, and it is left out. The tool's own end runs no exit().
void WatchForEnding();
// Blocks the calling thread until the test's word arrives through the gate (a bound in case it
// never does); false without it. AHeld is written down once the gate is open for reading, so
// that the test, which waits for it, never finds the gate without its reader.
bool WaitAtGate(const QString &AFolder, const char *AHeld);
// Writes the file AName in the folder, unless the process has begun to end.
void WriteDown(const QString &AFolder, const char *AName);

}  // namespace displayloss
