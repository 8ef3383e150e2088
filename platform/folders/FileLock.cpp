/*
 * Implements FileLock with open plus flock. lock() releases any held lock, opens or creates the
 * lock file, and retries flock while it is interrupted by a signal. The descriptor stays in FFd
 * until unlock() removes the lock and closes it.
 */
#include "platform/folders/FileLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vimo {

FileLock::FileLock(QString lockFilePath) : FPath(std::move(lockFilePath)) {}

FileLock::~FileLock() { unlock(); }

bool FileLock::lockExclusive() { return lock(LOCK_EX); }

bool FileLock::lockShared() { return lock(LOCK_SH); }

bool FileLock::lock(int operation)
{
    // Because of this, switching from shared to exclusive is not atomic.
    unlock();
    const QByteArray name = QFile::encodeName(FPath);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    FFd = fd;
    return true;
}

void FileLock::unlock()
{
    if (FFd < 0)
        return;
    ::flock(FFd, LOCK_UN);
    ::close(FFd);
    FFd = -1;
}

}  // namespace vimo
