#pragma once

// The program's entry routine: start sequence, message loop and stop sequence.
int RunVimoDuxVerktyg(int argc, char **argv);
