#pragma once

#include <QString>

class QWidget;

// The program's entry routine: start sequence, message loop and stop sequence.
int RunVimoDuxVerktyg(int argc, char **argv);

// The tool's title: the application's, which also names the splash window until the main
// window shows.
QString ApplicationTitle();

// What a second start of the tool does to this one's window: shows it, hidden or minimized as it
// may be, and brings it forward.
void BringToFront(QWidget *AWindow);
