#include "shell/VimoDuxVerktygMain.h"

int main(int argc, char **argv) { return RunVimoDuxVerktyg(argc, argv); }
