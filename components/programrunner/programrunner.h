// Programs that script commands start on the real system, whatever the desktop backend: only
// the screen may be simulated, the programs a script runs are always real. Starting them,
// waiting for them, and reaping the ones nobody waits for once they end.
#pragma once

#include <sys/types.h>

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/linuxprocesses.h"

// The exit code a program reports while it still runs.
constexpr int kStillActive = 259;

class ChildProcess {
public:
    // Starts argv[0] (looked up in PATH) with the other words as its arguments. Nothing, and
    // the errno of the failure in error, when it cannot start.
    static std::unique_ptr<ChildProcess> start(const QStringList& argv, tl::ChildStreams streams,
                                               int& error);
    // A program still running is reaped in the background once it ends.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    std::int64_t pid() const { return pid_; }
    // The exit code (128 + the signal number when a signal ended it); nothing while it runs.
    std::optional<int> exitCode();
    // Waits at most timeoutMs for the end; true once the program has ended.
    bool waitForEnd(int timeoutMs);
    // Asks the program's process group to end.
    void terminate();

private:
    ChildProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}

    pid_t pid_;
    int pidfd_;  // readable once the program has ended; -1 where the kernel has none
    std::optional<int> code_;
};

// Splits a command line into words with a shell's quoting, without any expansion: blanks (space,
// tab, line breaks) separate words; single quotes keep everything literally; double quotes keep
// everything but the closing quote. Backslashes are ordinary characters, so Windows-style paths
// keep them; only before a quote that would open or close a quoted part do they escape it, as
// Windows reads command lines: \" is a literal quote, \\" one backslash and a real quote.
// False on an unterminated quote.
bool SplitCommandLine(const QString& line, QStringList& words);

// Finds a program the way starting it would: a name with "/" as a path (relative to the
// current folder), otherwise through PATH. Empty when there is no executable file.
QString FindProgram(const QString& name);
