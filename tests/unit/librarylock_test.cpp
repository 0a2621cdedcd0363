// The library lock shared with another process.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include "manager/librarylock.h"

namespace {

TEST(LibraryLock, AnotherProcessHoldingItMakesTheWaitTimeOutUntilReleased) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    // The lock has to be held by a separate process, so the child takes it and reports through one
    // pipe, then waits on the other until the parent lets it go.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LibraryLock held(dir.path(), 0);
        const char state = held.locked() ? 'y' : 'n';
        if (write(ready[1], &state, 1) != 1) _exit(2);
        char go;
        if (read(release[0], &go, 1) != 1) _exit(2);
        // _exit skips the child's copies of gtest and atexit cleanup, which belong to the parent.
        _exit(0);  // the lock goes with the process
    }
    char state = 0;
    ASSERT_EQ(read(ready[0], &state, 1), 1);
    ASSERT_EQ(state, 'y');

    // While the child holds it, a 50 ms wait must time out without the lock.
    EXPECT_FALSE(LibraryLock(dir.path(), 50).locked());

    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    // Waiting for the child's exit makes sure its lock has been dropped before trying again.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(LibraryLock(dir.path(), 50).locked());
}

TEST(LibraryLock, AFolderThatCannotHoldTheLockFileIsNotLocked) {
    // A folder that does not exist cannot hold the lock file, so the lock reports not locked
    // rather than failing some other way.
    EXPECT_FALSE(LibraryLock(QStringLiteral("/nonexistent-folder/x"), 0).locked());
}

}  // namespace
