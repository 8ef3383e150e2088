// Stands in for polkit's pkexec in the package test, where no polkit runs. It answers as the
// real one (polkit 122) does, from what the test puts in its environment:
//   PKEXEC_ASKED   a file: gets the arguments, one a line, and beside it (<file>.streams) this
//                  process's id and what its descriptors 0, 1 and 2 are, and (<file>.parent)
//                  its parent's process id and whether the agent below had noted itself by
//                  then (1 or 0)
//   PKEXEC_ANSWER  "run": runs the program (after pkexec's own options, such as
//                  --disable-internal-agent) as pkexec does, with descriptors 3 and up closed and
//                  only pkexec's short environment plus PKEXEC_UID (it stays the same user);
//                  "trap": says PKEXEC_SAYS and dies of SIGTRAP, as pkexec does after Ctrl-D at
//                  its textual agent's prompt; a number: says PKEXEC_SAYS and ends with it
//   PKEXEC_PRELOAD the test's window probe, preloaded into the program it runs
// Called as pkttyagent (a link by that name), it stands in for polkit's textual agent: it notes
// in PKTTYAGENT_ASKED its own process id, its parent's and its arguments, one a line, then
// closes the descriptor of --notify-fd, as the real one does once it is registered, and waits
// to be ended.
#include <QByteArray>
#include <QFile>
#include <QList>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

extern char **environ;

namespace {

QByteArray variable(const char *AName)
{
    return QByteArray(std::getenv(AName));
}

QByteArray descriptorTarget(int AFd)
{
    char target[4096];
    const ssize_t size = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(AFd)).constData(), target,
                                    sizeof target);
    return size > 0 ? QByteArray(target, int(size)) : QByteArray();
}

void writeFile(const QString &AName, const QByteArray &AText)
{
    QFile file(AName);
    if (file.open(QIODevice::WriteOnly))
        file.write(AText);
}

// Written to a file beside and renamed into place, so that whoever sees it sees all of it.
[[noreturn]] void actAsAgent(int argc, char **argv)
{
    const QString asked = QFile::decodeName(variable("PKTTYAGENT_ASKED"));
    QByteArray note = QByteArray::number(::getpid()) + '\n' + QByteArray::number(::getppid()) + '\n';
    int notify = -1;
    for (int i = 1; i < argc; ++i) {
        note += QByteArray(argv[i]) + '\n';
        if (std::strcmp(argv[i], "--notify-fd") == 0 && i + 1 < argc)
            notify = std::atoi(argv[i + 1]);
    }
    writeFile(asked + QStringLiteral(".part"), note);
    QFile::rename(asked + QStringLiteral(".part"), asked);
    if (notify >= 0)
        ::close(notify);
    for (;;)
        ::pause();
}

void noteRequest(int argc, char **argv)
{
    QFile asked(QFile::decodeName(variable("PKEXEC_ASKED")));
    if (asked.open(QIODevice::WriteOnly))
        for (int i = 1; i < argc; ++i)
            asked.write(QByteArray(argv[i]) + '\n');
    QFile streams(asked.fileName() + QStringLiteral(".streams"));
    if (streams.open(QIODevice::WriteOnly))
        streams.write(QByteArray::number(::getpid()) + '\n' + descriptorTarget(0) + '\n' + descriptorTarget(1) +
                      '\n' + descriptorTarget(2) + '\n');
    const QByteArray agent = variable("PKTTYAGENT_ASKED");
    writeFile(asked.fileName() + QStringLiteral(".parent"),
              QByteArray::number(::getppid()) + ' ' + (!agent.isEmpty() && QFile::exists(QFile::decodeName(agent)) ? '1' : '0') +
                  '\n');
}

// pkexec's own environment for the program: what it keeps of the caller's (the display is kept
// since the action allows a GUI), then the target user's names, the system's PATH and who asked.
QList<QByteArray> pkexecEnvironment()
{
    static const char *const kept[] = {"SHELL", "LANG", "LINGUAS", "LANGUAGE", "LC_COLLATE", "LC_CTYPE",
                                       "LC_MESSAGES", "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_ALL", "TERM",
                                       "COLORTERM", "DISPLAY", "XAUTHORITY"};
    QList<QByteArray> env;
    for (const char *name : kept)
        if (const char *value = std::getenv(name))
            env << QByteArray(name) + '=' + value;
    const passwd *user = ::getpwuid(::geteuid());
    env << "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    if (user)
        env << QByteArray("HOME=") + user->pw_dir << QByteArray("USER=") + user->pw_name
            << QByteArray("LOGNAME=") + user->pw_name;
    env << "PKEXEC_UID=" + QByteArray::number(::getuid());
    if (const QByteArray probe = variable("PKEXEC_PRELOAD"); !probe.isEmpty())
        env << "LD_PRELOAD=" + probe;
    return env;
}

[[noreturn]] void run(char **argv)
{
    while (argv[1] && std::strncmp(argv[1], "--", 2) == 0)
        ++argv;
    QList<QByteArray> env = pkexecEnvironment();
    std::vector<char *> envp;
    for (QByteArray &entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    ::close_range(3, ~0U, 0);
    ::execve(argv[1], argv + 1, envp.data());
    std::_Exit(127);
}

}  // namespace

int main(int argc, char **argv)
{
    if (QFile::decodeName(argv[0]).endsWith(QLatin1String("pkttyagent")))
        actAsAgent(argc, argv);
    noteRequest(argc, argv);
    const QByteArray answer = variable("PKEXEC_ANSWER");
    if (answer == "run")
        run(argv);
    const QByteArray says = variable("PKEXEC_SAYS");
    (void)!::write(STDERR_FILENO, says.constData(), size_t(says.size()));
    if (answer == "trap") {
        const rlimit noCore{0, 0};  // no core file anywhere
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::signal(SIGTRAP, SIG_DFL);
        std::raise(SIGTRAP);
    }
    return answer.toInt();
}
