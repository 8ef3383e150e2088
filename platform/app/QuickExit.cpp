#include "platform/app/QuickExit.h"

#include "platform/core/PrivateTemp.h"

#include <cstdio>
#include <unistd.h>

namespace vimo {

void endProcessNow(int exitCode)
{
    removePrivateTempFolder();
    std::fflush(nullptr);
    ::_exit(exitCode);
}

}  // namespace vimo
