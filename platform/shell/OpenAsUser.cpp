#include "platform/shell/OpenAsUser.h"

#include "platform/core/InvokingSession.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <linux/keyctl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vimo {

namespace {

// Debian's PATH for an ordinary user's login (/etc/login.defs): root's PATH, or whatever the
// caller's start kept, is not the user's.
const QString kUserPath = QStringLiteral("/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games");
constexpr unsigned long kNoLoginUid = 4294967295ul;  // the kernel's "no login uid"

// Digits only: a sign, blanks or another base name no uid.
std::optional<uid_t> uidIn(const QByteArray &text)
{
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const qulonglong uid = text.toULongLong(&ok, 10);
    if (!ok || uid >= kNoLoginUid)
        return std::nullopt;
    return uid_t(uid);
}

std::optional<uid_t> loginUid()
{
    QFile file(QStringLiteral("/proc/self/loginuid"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return uidIn(file.readAll().trimmed());
}

std::optional<InvokingUser> userOf(std::optional<uid_t> uid, const LoginUserIds &people)
{
    if (!uid || *uid == 0 || !people.contains(*uid))
        return std::nullopt;
    std::vector<char> buffer(65536);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(*uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    InvokingUser user;
    user.uid = found->pw_uid;
    user.gid = found->pw_gid;
    user.name = QString::fromLocal8Bit(found->pw_name);
    user.home = QString::fromLocal8Bit(found->pw_dir);
    user.shell = QString::fromLocal8Bit(found->pw_shell);
    if (user.shell.isEmpty())
        user.shell = QStringLiteral("/bin/sh");  // what login gives an entry without a shell
    return user;
}

// A folder or socket below /run/user that is the user's own: one that is missing, or that
// someone else made in the user's name, must not be handed on.
bool ownedBy(const QString &path, uid_t uid, mode_t type)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 &&
           (info.st_mode & S_IFMT) == type && info.st_uid == uid;
}

void addFromThisRun(QStringList &env, const QProcessEnvironment &ours, const QString &name)
{
    const QString value = ours.value(name);
    if (!value.isEmpty())
        env << name + QLatin1Char('=') + value;
}

// The user's groups as a login would set them (initgroups), read here: the child may not read
// the group file.
std::vector<gid_t> groupsOf(const InvokingUser &user)
{
    const QByteArray name = user.name.toLocal8Bit();
    int count = 0;
    ::getgrouplist(name.constData(), user.gid, nullptr, &count);
    std::vector<gid_t> groups(size_t(qMax(count, 1)));
    count = int(groups.size());
    if (::getgrouplist(name.constData(), user.gid, groups.data(), &count) < 0)
        return {user.gid};
    groups.resize(size_t(count));
    return groups;
}

// What the child needs, made before the fork: between fork and exec a process of many threads
// may only make calls that take no lock, so nothing there allocates or reads a file.
struct Launch {
    std::string program;
    std::string workDir;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<char *> argv;
    std::vector<char *> envp;
    std::vector<gid_t> groups;
    uid_t uid;
    gid_t gid;
    int input = -1;  // the program's standard input; /dev/null when none
};

std::vector<char *> pointersTo(std::vector<std::string> &texts)
{
    std::vector<char *> pointers;
    for (std::string &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

Launch launchFor(const QString &program, const QStringList &args, const QString &workDir,
                 const InvokingUser &user)
{
    Launch launch;
    launch.program = QFile::encodeName(program).toStdString();
    launch.workDir = QFile::encodeName(workDir).toStdString();
    launch.args.push_back(launch.program);
    for (const QString &arg : args)
        launch.args.push_back(QFile::encodeName(arg).toStdString());
    for (const QString &entry : openerEnvironment(user))
        launch.env.push_back(entry.toLocal8Bit().toStdString());
    launch.argv = pointersTo(launch.args);
    launch.envp = pointersTo(launch.env);
    launch.groups = groupsOf(user);
    launch.uid = user.uid;
    launch.gid = user.gid;
    return launch;
}

// Started from root's session (su -l gives the tool a session keyring of its own), the child
// would keep root's keyring and could read and add to root's keys. A new anonymous keyring,
// joined after the change of user, is the user's alone. A kernel without keys (ENOSYS), or one
// that forbids the call to this whole process (EPERM from a seccomp or security policy), leaves
// no keyring that the child could use.
bool joinOwnSessionKeyring()
{
    return ::syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr) >= 0 || errno == ENOSYS || errno == EPERM;
}

[[noreturn]] void reportAndEnd(int reportFd)
{
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(reportFd, &error, sizeof error);
    ::_exit(127);
}

// In the child: becomes the user for good, checked, and runs the program.
[[noreturn]] void becomeUserAndRun(const Launch &launch, int reportFd, int nullFd)
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // A signal this run ignores would stay ignored in the opener and its browser.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction(sig, &byDefault, nullptr);
    ::dup2(launch.input >= 0 ? launch.input : nullFd, 0);
    ::dup2(nullFd, 1);
    ::dup2(nullFd, 2);
    // Nothing of ours stays open in the opener and what it starts, but the report of a failed
    // start, which closes itself when the opener runs.
    ::close_range(3, unsigned(reportFd) - 1, 0);
    ::close_range(unsigned(reportFd) + 1, UINT_MAX, 0);
    if (::setgroups(launch.groups.size(), launch.groups.data()) != 0 || ::setgid(launch.gid) != 0 ||
        ::setuid(launch.uid) != 0)
        reportAndEnd(reportFd);
    // A change of user that could be undone did not happen.
    if (::setuid(0) == 0 || ::getuid() != launch.uid || ::geteuid() != launch.uid) {
        errno = EPERM;
        reportAndEnd(reportFd);
    }
    if (!joinOwnSessionKeyring())
        reportAndEnd(reportFd);
    if (::chdir(launch.workDir.c_str()) != 0 && ::chdir("/") != 0)
        reportAndEnd(reportFd);
    ::execve(launch.program.c_str(), launch.argv.data(), launch.envp.data());
    reportAndEnd(reportFd);
}

// Forks twice so that the opener belongs to no process of ours (the middle child ends at
// once and is reaped here) and sits in a session of its own. True when the opener was
// executed: the report pipe closes on exec without a word.
bool startDetached(Launch &launch)
{
    const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int report[2];
    if (nullFd < 0)
        return false;
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(nullFd);
        return false;
    }
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t opener = ::fork();
        if (opener == 0)
            becomeUserAndRun(launch, report[1], nullFd);
        ::_exit(opener < 0 ? 1 : 0);
    }
    ::close(report[1]);
    ::close(nullFd);
    int status = -1;
    while (middle > 0 && ::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    return middle > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

// Runs the program as the user to its end; its exit status, or -1 when it did not run.
int runToEnd(Launch &launch)
{
    const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int report[2];
    if (nullFd < 0)
        return -1;
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(nullFd);
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0)
        becomeUserAndRun(launch, report[1], nullFd);
    ::close(report[1]);
    ::close(nullFd);
    int error = 0;
    ssize_t got;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    int status = -1;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (child <= 0 || got != 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace

std::optional<InvokingUser> invokingUser()
{
    // Read once for the three sources.
    const LoginUserIds people = loginUserIds();
    for (const char *name : {"PKEXEC_UID", "SUDO_UID"}) {
        if (auto user = userOf(uidIn(qgetenv(name)), people))
            return user;
    }
    return userOf(loginUid(), people);
}

QStringList openerEnvironment(const InvokingUser &user)
{
    QStringList env{
        QStringLiteral("HOME=") + user.home,
        QStringLiteral("USER=") + user.name,
        QStringLiteral("LOGNAME=") + user.name,
        QStringLiteral("SHELL=") + user.shell,
        QStringLiteral("PATH=") + kUserPath,
    };
    const QProcessEnvironment ours = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "LANG", "LANGUAGE"})
        addFromThisRun(env, ours, QLatin1String(name));
    for (const QString &name : ours.keys()) {
        if (name.startsWith(QLatin1String("LC_")))
            addFromThisRun(env, ours, name);
    }
    const QString runtime = QStringLiteral("/run/user/%1").arg(user.uid);
    if (ownedBy(runtime, user.uid, S_IFDIR)) {
        env << QStringLiteral("XDG_RUNTIME_DIR=") + runtime;
        if (ownedBy(runtime + QStringLiteral("/bus"), user.uid, S_IFSOCK))
            env << QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=") + runtime + QStringLiteral("/bus");
    }
    return env;
}

QString userProgram(const QString &name)
{
    return QStandardPaths::findExecutable(name, kUserPath.split(QLatin1Char(':')));
}

bool startAsUser(const QString &program, const QStringList &args, const QString &workDir,
                 const InvokingUser &user)
{
    Launch launch = launchFor(program, args, workDir, user);
    return startDetached(launch);
}

int runAsUser(const QString &program, const QStringList &args, int input, const InvokingUser &user)
{
    Launch launch = launchFor(program, args, user.home, user);
    launch.input = input;
    return runToEnd(launch);
}

bool openAsUser(const QUrl &url, const InvokingUser &user)
{
    const QString opener = userProgram(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    return startAsUser(opener, {target}, user.home, user);
}

}  // namespace vimo
