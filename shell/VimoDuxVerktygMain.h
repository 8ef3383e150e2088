#pragma once

#include <QString>

// The program's entry routine: start sequence, message loop and stop sequence.
int RunVimoDuxVerktyg(int argc, char **argv);

// The tool's title: the application's, which also names the splash window until the main
// window shows.
QString ApplicationTitle();
