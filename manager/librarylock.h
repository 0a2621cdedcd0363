// The lock held around every read-modify-write of the macro library files (macros12.dat and
// the group files), which the scheduler service process writes too. It is an advisory lock on
// a lock file in the data folder, since the library files are replaced by rename.
#pragma once

#include <QString>

#include "platform/filelock.h"

inline constexpr char kLibraryLockName[] = "library.lock";
// Writers hold the lock for milliseconds; a peer stuck longer must not freeze the manager.
inline constexpr int kLibraryLockWaitMs = 10000;

class LibraryLock {
public:
    explicit LibraryLock(const QString& dataFolder, int waitMs = kLibraryLockWaitMs)
        : lock_(dataFolder + u'/' + QLatin1String(kLibraryLockName), waitMs) {}
    // False when the wait timed out or the lock file could not be opened: the caller must not
    // write the library then.
    bool locked() const { return lock_.locked(); }

private:
    tl::FileLock lock_;
};
