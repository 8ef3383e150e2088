#include "platform/app/PassedStandardError.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vimo {

namespace {

// What no standard input of a shell's is: a stream open for writing only. A socket (the
// desktop's journal) cannot be opened anew write-only, so the caller passes it as it is; a socket
// that is both a program's input and its parent's error stream is no terminal session either.
bool passedForWriting(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
        return false;
    struct stat target {};
    return (flags & O_ACCMODE) == O_WRONLY || (::fstat(fd, &target) == 0 && S_ISSOCK(target.st_mode));
}

// Compared by what the descriptors lead to (a terminal, a pipe, a socket, a file): a duplicate
// leads where the original does, and nothing of the parent is opened or changed.
bool isParentsStandardError(int fd)
{
    char parentsError[64];
    std::snprintf(parentsError, sizeof parentsError, "/proc/%d/fd/2", static_cast<int>(::getppid()));
    struct stat own {};
    struct stat parents {};
    return ::fstat(fd, &own) == 0 && ::stat(parentsError, &parents) == 0 && own.st_dev == parents.st_dev &&
           own.st_ino == parents.st_ino;
}

}  // namespace

bool takeStandardErrorFromInput()
{
    if (!std::getenv("PKEXEC_UID") || !passedForWriting(STDIN_FILENO) || !isParentsStandardError(STDIN_FILENO))
        return false;
    // dup2 closes the caller's pipe that descriptor 2 held.
    if (::dup2(STDIN_FILENO, STDERR_FILENO) < 0)
        return false;
    // Descriptor 0 is still taken, so the new one lands above it.
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing >= 0) {
        ::dup2(nothing, STDIN_FILENO);
        ::close(nothing);
    }
    return true;
}

}  // namespace vimo
