/*
 * Removes the tool's temporary folder and sockets, then exits bypassing destructors.
 */
#include "platform/app/QuickExit.h"

#include "platform/app/SingleInstance.h"
#include "platform/core/PrivateTemp.h"

#include <cstdio>
#include <unistd.h>

namespace vimo {

void endProcessNow(int exitCode)
{
    removePrivateTempFolder();
    SingleInstance::removeSocketsOfThisProcess();
    // _exit would drop buffered stdio output.
    std::fflush(nullptr);
    ::_exit(exitCode);
}

}  // namespace vimo
