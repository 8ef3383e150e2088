#include "platform/app/PassedStandardError.h"
#include "shell/HelpAndVersion.h"
#include "shell/VimoDuxVerktygMain.h"

int main(int argc, char **argv)
{
    // Before anything can write to standard error: the vimoduxverktyg command may have passed it
    // through pkexec as standard input.
    vimo::takeStandardErrorFromInput();
    if (const auto answered = AnswerHelpOrVersion(argc, argv))
        return *answered;
    return RunVimoDuxVerktyg(argc, argv);
}
