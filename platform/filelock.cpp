/*
 * Polls a non-blocking flock about once a millisecond until it is taken or the wait runs out; the
 * destructor's close releases it.
 */
#include "platform/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>

namespace tl {

FileLock::FileLock(const QString& path, int waitMs) {
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    for (int waited = 0;; ++waited) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            locked_ = true;
            return;
        }
        // Errors other than contention or interruption end the wait at once; waitMs 0 allows
        // exactly one try.
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= waitMs) return;
        ::usleep(1000);
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace tl
