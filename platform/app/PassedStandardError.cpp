#include "platform/app/PassedStandardError.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace vimo {

bool takeStandardErrorFromInput()
{
    if (!std::getenv("PKEXEC_UID"))
        return false;
    const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) != O_WRONLY)
        return false;
    // dup2 closes the caller's pipe that descriptor 2 held.
    if (::dup2(STDIN_FILENO, STDERR_FILENO) < 0)
        return false;
    // Descriptor 0 is still taken, so the new one lands above it.
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing >= 0) {
        ::dup2(nothing, STDIN_FILENO);
        ::close(nothing);
    }
    return true;
}

}  // namespace vimo
