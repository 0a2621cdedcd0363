// An advisory exclusive lock on a lock file (flock), taken with a bounded wait so a stuck peer
// process cannot freeze this one. Closing the file releases the lock, also when the process dies.
#pragma once

#include <QString>

namespace tl {

class FileLock {
public:
    // Tries for up to waitMs milliseconds; locked() tells whether it was taken.
    FileLock(const QString& path, int waitMs);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

}  // namespace tl
