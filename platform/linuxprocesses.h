// Processes of the real system, read from /proc; shared by the real-desktop backends.
#pragma once

#include <QElapsedTimer>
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
// group, with default signal handling, the current folder (or workingDirectory) and no
// inherited descriptors beyond the three standard ones. The environment is ours, except that
// DISPLAY names the given display when there is one. pid 0 and the errno of the failure
// (exec's own included) when it cannot start.
StartResult SpawnProcess(const QString& program, const QStringList& arguments,
                         const QString& workingDirectory = {}, ChildStreams streams = {},
                         const QByteArray& display = {});

// Finds a program as starting it would: a name with "/" as a path (relative to the current
// folder), otherwise through PATH. Empty when there is no executable file.
QString FindExecutable(const QString& name);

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

// The system's processes, and the programs started here: their exit codes, their ends and
// their readiness. A program nobody waits for any more is reaped once it ends, so none lingers
// as a zombie.
class LinuxProcesses : public IProcesses {
public:
    // display: the X display every program started here works on (its DISPLAY); empty: the
    // programs inherit our DISPLAY.
    explicit LinuxProcesses(const QString& display = {});
    // Programs still running are reaped in the background once they end.
    ~LinuxProcesses() override;
    LinuxProcesses(const LinuxProcesses&) = delete;
    LinuxProcesses& operator=(const LinuxProcesses&) = delete;

    void setDisplay(const QString& display);
    QList<ProcessInfo> list() override;
    bool terminate(std::int64_t pid) override;
    StartResult start(const StartRequest& request) override;
    QString findProgram(const QString& name) override { return FindExecutable(name); }
    std::optional<int> exitCode(std::int64_t pid) override;
    bool waitForEnd(std::int64_t pid, int timeoutMs) override;
    bool waitReady(std::int64_t pid, int timeoutMs) override;
    QByteArray errorOutput(std::int64_t pid) override;
    void release(std::int64_t pid) override;

    // How long a process may take to end on SIGTERM before it is killed.
    static constexpr int kTerminateGraceMs = 500;
    // How much of a program's standard error is kept.
    static constexpr int kErrorOutputLimit = 4096;

private:
    struct Child {
        int pidfd = -1;     // readable once the program has ended; -1 where the kernel has none
        int errorFd = -1;   // read end of the program's standard error when it is captured
        QByteArray errors;  // what was read from it
        std::optional<int> code;
        IdleTracker idle;
    };

    // Still running (for our own children: not yet ended, reaping them when they have).
    bool alive(std::int64_t pid);
    // Reaps a child that has ended; its exit code then.
    std::optional<int> reap(std::int64_t pid, Child& child);
    static void drain(Child& child);

    QByteArray display_;
    std::map<std::int64_t, Child> started_;  // our children, until they are released
    QElapsedTimer clock_;                    // the steady clock of the idle samples
};

}  // namespace tl
