// The restart program: started by the tool just before it ends, to put a new version of the
// tool's executable in place and start it again. It has no window; a failed copy is the only
// thing it shows.
#include "RestartProgram.h"

#include "platform/app/DisplayReach.h"
#include "platform/app/ElevatedStart.h"

#include <QApplication>
#include <QMessageBox>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A box needs a screen someone looks at: not the offscreen or minimal platform, where it would
// wait for a click nobody can give. Asked of the platform Qt picked, however it was named.
bool CanShowWindow()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// In a child process of its own: where Qt finds no display, or one that does not answer, the
// child ends without a word and this program goes on with its run (the new file removed, the
// tool started again) as after a box that was seen.
void ShowCopyFailureBox(const std::string &ACaption, const std::string &AText)
{
    int argc = 1;
    char name[] = "Restart";
    char *argv[] = {name, nullptr};
    vimo::DisplayReach display(nullptr, 1);
    QApplication application(argc, argv);
    display.reached();
    if (CanShowWindow())
        QMessageBox::critical(nullptr, QString::fromUtf8(ACaption), QString::fromLocal8Bit(AText),
                              QMessageBox::Ok);
}

void ShowCopyFailure(const std::string &ACaption, const std::string &AText)
{
    std::cerr << ACaption << ": " << AText << std::endl;
    std::fflush(nullptr);
    // Nothing of Qt runs in this process yet, and no other thread: the child may make the
    // application object.
    const pid_t child = ::fork();
    if (child == 0) {
        ShowCopyFailureBox(ACaption, AText);
        std::fflush(nullptr);
        std::_Exit(0);
    }
    if (child < 0)
        return;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

int main(int argc, char *argv[])
{
    TRestartProgram::FinishCopyOnEndSignals();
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
