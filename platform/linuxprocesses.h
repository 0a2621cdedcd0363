// Processes of the real system, read from /proc; shared by the real-desktop backends.
#pragma once

#include <map>
#include <optional>

#include "platform/desktop.h"

namespace tl {

// Where a started program's output goes; its standard input is always /dev/null, so that a
// program in its own process group never stops on reading the terminal.
struct ChildStreams {
    bool quiet = false;  // standard output and error to /dev/null
    int errorFd = -1;    // when set: standard error to this descriptor
};

// Starts a program (looked up in PATH when its name has no "/") as the leader of a new process
// group, with the process environment, default signal handling, the current folder (or
// workingDirectory) and no inherited descriptors beyond the three standard ones. pid 0 and the
// errno of the failure when it cannot start.
StartResult SpawnProcess(const QString& program, const QStringList& arguments,
                         const QString& workingDirectory = {}, ChildStreams streams = {});

// Scheduler state letter and CPU time (user + system, all threads, in clock ticks) of a live
// process, read from /proc/<pid>/stat; nothing when the process is gone.
struct ProcessActivity {
    char state = 0;
    std::uint64_t cpuTicks = 0;
};
std::optional<ProcessActivity> ReadProcessActivity(std::int64_t pid);

// Tells when a process has settled: asleep (or stopped) with no CPU time used for a moment.
// Fed with samples taken a few milliseconds apart.
class IdleTracker {
public:
    // How long a process must stay asleep without using CPU time to count as idle.
    static constexpr int kIdleMs = 250;
    // Takes a sample at the given time (milliseconds of a steady clock); true once the process
    // has been idle for kIdleMs or has gone.
    bool sample(std::int64_t pid, std::int64_t nowMs);

private:
    std::optional<std::uint64_t> lastTicks_;
    std::int64_t quietSince_ = -1;
};

class LinuxProcesses : public IProcesses {
public:
    QList<ProcessInfo> list() override;
    bool terminate(std::int64_t pid) override;
    StartResult start(const StartRequest& request) override;
    std::optional<int> exitCode(std::int64_t pid) override;
    bool waitReady(std::int64_t pid, int timeoutMs) override;

    // How long a process may take to end on SIGTERM before it is killed.
    static constexpr int kTerminateGraceMs = 500;

private:
    // Still running (for our own children: not yet ended, reaping them when they have).
    bool alive(std::int64_t pid);

    std::map<std::int64_t, std::optional<int>> started_;  // our children and their exit codes
};

}  // namespace tl
