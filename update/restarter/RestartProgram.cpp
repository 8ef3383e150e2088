#include "RestartProgram.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Set by SIGINT or SIGTERM: end at the next point where nothing is left half done.
volatile std::sig_atomic_t GEndAsked = 0;

void AskToEnd(int) { GEndAsked = 1; }

// A handler rather than "ignore", which the restarted tool would inherit.
void KeepOn(int) {}

std::string SystemText(int AErrno) { return std::strerror(AErrno); }

// The message of a failed copy is one line: the system's text may carry line ends.
std::string OneLine(std::string AText)
{
    for (std::size_t at = AText.find("\r\n"); at != std::string::npos; at = AText.find("\r\n", at))
        AText.replace(at, 2, " ");
    return AText;
}

int RemainingMilliseconds(Clock::time_point ADeadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// A process that has ended but is not yet reaped by its parent still answers kill(pid, 0).
bool IsZombie(long APid)
{
    std::ifstream stat("/proc/" + std::to_string(APid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Without pidfd (an old kernel): look at the process table until it is gone.
TRestartProgram::TWaitResult PollProcessTable(long APid, int AMilliseconds)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(AMilliseconds);
    for (;;) {
        if (::kill(pid_t(APid), 0) != 0 && errno == ESRCH)
            return TRestartProgram::TWaitResult::Ended;
        if (IsZombie(APid))
            return TRestartProgram::TWaitResult::Ended;
        if (RemainingMilliseconds(deadline) == 0 || GEndAsked)
            return TRestartProgram::TWaitResult::StillRunning;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string FolderOf(const std::string &APath)
{
    const std::size_t slash = APath.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : APath.substr(0, slash);
}

std::string NameOf(const std::string &APath)
{
    const std::size_t slash = APath.rfind('/');
    return slash == std::string::npos ? APath : APath.substr(slash + 1);
}

bool WriteAll(int AFd, const char *AData, ssize_t ASize)
{
    while (ASize > 0) {
        const ssize_t written = ::write(AFd, AData, size_t(ASize));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        AData += written;
        ASize -= written;
    }
    return true;
}

// Copies the open source into the open target; 0 or the errno of the failure.
int CopyContent(int ASource, int ATarget)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(ASource, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        if (!WriteAll(ATarget, buffer, n))
            return errno ? errno : EIO;
    }
}

mode_t ModeForReplacement(const struct stat &ASource, const std::string &ATarget)
{
    struct stat target {};
    mode_t mode = (::stat(ATarget.c_str(), &target) == 0 ? target.st_mode : ASource.st_mode) & 07777;
    // Whoever may read the program may also start it; the owner always may.
    mode |= S_IXUSR;
    if (mode & S_IRGRP)
        mode |= S_IXGRP;
    if (mode & S_IROTH)
        mode |= S_IXOTH;
    return mode;
}

}  // namespace

int TRestartProgram::Run(const std::vector<std::string> &AArgs)
{
    if (AArgs.size() < 4) {
        std::cout << "Fel antal parametrar" << std::endl;
        return 0;
    }
    long pid = 0;
    if (!ParseWholeNumber(AArgs[1], pid)) {
        std::cerr << "'" << AArgs[1] << "' is not a valid integer value" << std::endl;
        return 1;
    }
    const std::string &newFile = AArgs[2];
    const std::string &target = AArgs[3];
    if (WaitForProcessEnd(pid, WaitMilliseconds) != TWaitResult::Ended || GEndAsked)
        return 0;
    CopyWithRetries(newFile, target);
    ::unlink(newFile.c_str());
    if (GEndAsked)
        return 0;
    long start = 0;
    if (AArgs.size() > 4 && ParseWholeNumber(AArgs[4], start) && start == 1)
        StartDetached(target);
    return 0;
}

TRestartProgram::TWaitResult TRestartProgram::WaitForProcessEnd(long APid, int AMilliseconds)
{
    // Zero and negative ids name process groups, not the tool.
    if (APid <= 0 || APid > INT_MAX)
        return TWaitResult::CannotOpen;
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(APid), 0));
    if (fd < 0) {
        if (errno == ESRCH)
            return TWaitResult::Ended;
        if (errno == EPERM || errno == EACCES)
            return TWaitResult::CannotOpen;
        return PollProcessTable(APid, AMilliseconds);
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(AMilliseconds);
    TWaitResult result = TWaitResult::StillRunning;
    for (;;) {
        if (GEndAsked)
            break;
        pollfd item{fd, POLLIN, 0};
        const int ready = ::poll(&item, 1, RemainingMilliseconds(deadline));
        if (ready > 0)
            result = TWaitResult::Ended;
        if (ready < 0 && errno == EINTR && RemainingMilliseconds(deadline) > 0 && !GEndAsked)
            continue;
        break;
    }
    ::close(fd);
    return result;
}

std::string TRestartProgram::ReplaceFile(const std::string &ASource, const std::string &ATarget)
{
    const int source = ::open(ASource.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return SystemText(errno);
    struct stat sourceStat {};
    ::fstat(source, &sourceStat);
    std::string temp = FolderOf(ATarget) + "/." + NameOf(ATarget) + ".XXXXXX";
    const int target = ::mkostemp(temp.data(), O_CLOEXEC);
    if (target < 0) {
        const int error = errno;
        ::close(source);
        return SystemText(error);
    }
    int error = CopyContent(source, target);
    if (!error && ::fchmod(target, ModeForReplacement(sourceStat, ATarget)) != 0)
        error = errno;
    if (!error && ::fsync(target) != 0)
        error = errno;
    if (::close(target) != 0 && !error)
        error = errno;
    ::close(source);
    if (!error && ::rename(temp.c_str(), ATarget.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlink(temp.c_str());
        return SystemText(error);
    }
    return {};
}

void TRestartProgram::FinishCopyOnEndSignals()
{
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    // The copy's calls go on where the signal interrupted them; the wait looks at the flag.
    action.sa_flags = SA_RESTART;
    action.sa_handler = AskToEnd;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    action.sa_handler = KeepOn;
    ::sigaction(SIGHUP, &action, nullptr);
}

bool TRestartProgram::EndAsked()
{
    return GEndAsked != 0;
}

bool TRestartProgram::ParseWholeNumber(const std::string &AText, long &AValue)
{
    if (AText.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    const long value = std::strtol(AText.c_str(), &end, 10);
    // strtol skips leading blanks; a whole number has none.
    if (errno != 0 || *end != '\0' || std::isspace(static_cast<unsigned char>(AText[0])))
        return false;
    AValue = value;
    return true;
}

bool TRestartProgram::CopyWithRetries(const std::string &ASource, const std::string &ATarget)
{
    std::string error;
    for (int attempt = 0; attempt < CopyAttempts; ++attempt) {
        error = ReplaceFile(ASource, ATarget);
        if (error.empty())
            return true;
    }
    // The file is named so that the user knows which program was left as it was.
    const std::string text = "Fil: " + ATarget + "  Medd: " + OneLine(error);
    if (ShowMessage)
        ShowMessage("Fel i kopiering", text);
    return false;
}

void TRestartProgram::StartDetached(const std::string &AProgram)
{
    // In a session of its own, so the restarted tool outlives us without a tie to our terminal.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char *argv[] = {const_cast<char *>(AProgram.c_str()), nullptr};
    pid_t child = 0;
    const int error = ::posix_spawn(&child, AProgram.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        std::cerr << AProgram << ": " << SystemText(error) << std::endl;
}
