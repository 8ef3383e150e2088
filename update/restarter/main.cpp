// The restart program: started by the tool just before it ends, to put a new version of the
// tool's executable in place and start it again. It has no window; a failed copy is the only
// thing it shows.
#include "RestartProgram.h"

#include "platform/app/ElevatedStart.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdlib>
#include <iostream>

namespace {

// A box needs a screen someone looks at: not under the offscreen or minimal platform, and not
// without any display.
bool CanShowWindow()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
    return !platform.isEmpty() || qEnvironmentVariableIsSet("DISPLAY") ||
           qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

void ShowCopyFailure(const std::string &ACaption, const std::string &AText)
{
    std::cerr << ACaption << ": " << AText << std::endl;
    if (!CanShowWindow())
        return;
    int argc = 1;
    char name[] = "Restart";
    char *argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QMessageBox::critical(nullptr, QString::fromUtf8(ACaption), QString::fromLocal8Bit(AText),
                          QMessageBox::Ok);
}

}  // namespace

int main(int argc, char *argv[])
{
    // Started by the tool as root, its box takes no theme or module that the desktop chooses.
    vimo::keepRootOffDesktopsChoices();
    TRestartProgram program;
    program.ShowMessage = ShowCopyFailure;
    // Tests that watch it give up on a tool that does not end need not wait the full time.
    const QByteArray wait = qgetenv("VIMO_RESTART_WAIT_MS");
    if (!wait.isEmpty())
        program.WaitMilliseconds = std::atoi(wait.constData());
    return program.Run(std::vector<std::string>(argv, argv + argc));
}
