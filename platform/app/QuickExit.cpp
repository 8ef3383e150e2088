#include "platform/app/QuickExit.h"

#include "platform/core/PrivateTemp.h"

#include <QDir>

#include <cstdio>
#include <unistd.h>

namespace vimo {

void endProcessNow(int exitCode)
{
    // removeRecursively removes a link itself, never what it points to.
    QDir(privateTempFolderPath()).removeRecursively();
    std::fflush(nullptr);
    ::_exit(exitCode);
}

}  // namespace vimo
