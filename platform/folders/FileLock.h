#pragma once

#include <QString>

namespace vimo {

// An advisory lock (flock) on a lock file, for read-modify-write of small shared files by
// several processes or threads. Each FileLock opens the lock file itself, so two objects in one
// process exclude each other like two processes do. The lock goes with the object, or with the
// process when it dies.
class FileLock {
public:
    explicit FileLock(QString lockFilePath);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Wait for the lock; false when the lock file cannot be opened or created.
    bool lockExclusive();
    bool lockShared();
    void unlock();
    bool isLocked() const { return FFd >= 0; }

private:
    bool lock(int operation);

    QString FPath;
    int FFd = -1;
};

}  // namespace vimo
