/*
 * Runs helper server programs for tests. spawnServer forks and execs a program with its output
 * sent to a log. waitExit polls the child until it ends. stopServer signals, then kills and reaps
 * it. freeLoopbackPort gives a port for the server to listen on.
 */
#include "tests/support/ServerProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

pid_t spawnServer(const QStringList &args, const QString &workFolder, const QString &logPath,
                  const RunAs &as, int deathSignal)
{
    // Arguments are encoded before fork. storage owns the bytes that argv points into.
    std::vector<QByteArray> storage;
    for (const QString &a : args)
        storage.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray folder = QFile::encodeName(workFolder);
    // The log is opened in the parent, so a failure raises an error here. O_CLOEXEC keeps the
    // descriptor out of the program, except as the duplicated stdout and stderr.
    const int log = ::open(QFile::encodeName(logPath).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0)
        throw std::runtime_error("cannot open " + logPath.toStdString());
    // If the parent died before PR_SET_PDEATHSIG took effect, getppid no longer matches this
    // value, and the child exits.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on: the test process has threads.
        const int devNull = ::open("/dev/null", O_RDONLY);
        // Exit status 126 marks a setup failure in the child; 127 marks a failed exec.
        if (devNull < 0 || ::dup2(devNull, 0) < 0 || ::dup2(log, 1) < 0 || ::dup2(log, 2) < 0)
            ::_exit(126);
        // Groups are set before setuid, which would take away the right to change them.
        if (as.drop && (::setgroups(1, &as.gid) != 0 || ::setgid(as.gid) != 0 || ::setuid(as.uid) != 0))
            ::_exit(126);
        if (::prctl(PR_SET_PDEATHSIG, deathSignal) != 0 || ::getppid() != parent || ::chdir(folder.constData()) != 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(log);
    if (pid < 0)
        throw std::runtime_error("fork failed");
    return pid;
}

std::optional<int> waitExit(pid_t pid, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0)
            return -1;
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(10);
    }
}

void stopServer(pid_t pid, int signal, int timeoutMs)
{
    if (pid <= 0)
        return;
    ::kill(pid, signal);
    if (!waitExit(pid, timeoutMs)) {
        ::kill(pid, SIGKILL);
        waitExit(pid, timeoutMs);
    }
}

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free port on 127.0.0.1: " + probe.errorString().toStdString());
    // The probe closes on return, so the port may be taken before use.
    return probe.serverPort();
}
