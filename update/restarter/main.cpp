// The restart program: started by the tool just before it ends, to put a new version of the
// tool's executable in place and start it again. It has no window; a failed copy is the only
// thing it shows.
#include "RestartProgram.h"

#include "platform/app/DisplayReach.h"
#include "platform/app/ElevatedStart.h"

#include <QApplication>
#include <QMessageBox>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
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

// Waits for the box's process. SIGINT or SIGTERM, which only set a flag here, closes the box, and
// the run goes on as after a click: the copy is over, nothing is left half done. The two signals
// are let through only while the wait sleeps (AOpen), so one that comes just before it is not
// missed.
void AwaitBox(pid_t ABox, const sigset_t &AOpen)
{
    const int boxEnd = int(::syscall(SYS_pidfd_open, ABox, 0));
    // Without pidfd (an old kernel) the wait looks again ten times a second.
    const timespec tick{0, 100 * 1000 * 1000};
    int status = 0;
    while (::waitpid(ABox, &status, WNOHANG) == 0) {
        if (TRestartProgram::EndAsked())
            ::kill(ABox, SIGTERM);
        pollfd item{boxEnd, POLLIN, 0};
        ::ppoll(&item, boxEnd >= 0 ? 1 : 0, boxEnd >= 0 ? nullptr : &tick, &AOpen);
    }
    if (boxEnd >= 0)
        ::close(boxEnd);
}

void ShowCopyFailure(const std::string &ACaption, const std::string &AText)
{
    std::cerr << ACaption << ": " << AText << std::endl;
    std::fflush(nullptr);
    // Asked to end while it copied: no box keeps it.
    if (TRestartProgram::EndAsked())
        return;
    sigset_t ends;
    sigemptyset(&ends);
    sigaddset(&ends, SIGINT);
    sigaddset(&ends, SIGTERM);
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &ends, &before);
    sigset_t open = before;
    sigdelset(&open, SIGINT);
    sigdelset(&open, SIGTERM);
    // Nothing of Qt runs in this process yet, and no other thread: the child may make the
    // application object.
    const pid_t child = ::fork();
    if (child == 0) {
        // The box ends on these signals as any program does; the flag of the copy is not its own.
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::sigprocmask(SIG_SETMASK, &open, nullptr);
        ShowCopyFailureBox(ACaption, AText);
        std::fflush(nullptr);
        std::_Exit(0);
    }
    if (child > 0)
        AwaitBox(child, open);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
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
