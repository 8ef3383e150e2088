#include "platform/app/PassedStandardError.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vimo {

namespace {

bool writable(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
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
    if (!std::getenv("PKEXEC_UID") || !writable(STDIN_FILENO) || !isParentsStandardError(STDIN_FILENO))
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
