// The simulated desktop's process table: the processes a scene lists, and simulated programs
// that scripts start by name. A program the table does not know is a real one, started on the
// system (only the screen is simulated) and never listed here.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <map>
#include <optional>
#include <set>

#include "platform/desktop.h"
#include "platform/linuxprocesses.h"

namespace tl::sim {

// How a simulated program behaves once started. Times count from its start, in milliseconds
// of the table's clock.
struct SimProgram {
    int startError = 0;              // errno a start fails with; 0: it starts
    std::optional<int> readyMs = 0;  // when it becomes ready for input; nothing: never
    std::optional<int> endMs;        // when it ends; nothing: when it is terminated
    int exitCode = 0;                // its code when it ends by itself
    QByteArray errorOutput;          // what it writes to standard error
};

class SimProcesses final : public IProcesses {
public:
    SimProcesses();

    // A running process of the scene (no program behind it); returns its id.
    std::int64_t addProcess(const QString& fullPath);
    // Makes a program known by its full path: starting that path, or its file name as a
    // command, starts a simulated process of it.
    void addProgram(const QString& fullPath, const SimProgram& program);
    // The request a simulated process was started with; nothing for others.
    std::optional<StartRequest> startedWith(std::int64_t pid) const;
    // The table's clock: it runs with real time, and waits on simulated processes move it on
    // at once instead of sleeping, so a test of a long wait takes no time and ends exactly.
    std::int64_t now() const { return clock_.elapsed() + skipped_; }

    QList<ProcessInfo> list() override;
    bool terminate(std::int64_t pid) override;
    StartResult start(const StartRequest& request) override;
    QString findProgram(const QString& name) override;
    std::optional<int> exitCode(std::int64_t pid) override;
    bool waitForEnd(std::int64_t pid, int timeoutMs) override;
    bool waitReady(std::int64_t pid, int timeoutMs) override;
    QByteArray errorOutput(std::int64_t pid) override;
    void release(std::int64_t pid) override;

private:
    struct Process {
        ProcessInfo info;
        std::optional<int> exitCode;
        std::optional<std::int64_t> readyAt, endAt;  // on the table's clock
        int endCode = 0;
        std::optional<StartRequest> request;  // how a simulated program was started
        QByteArray errors;
    };

    // The registered program a name starts, with its path; nullptr when there is none.
    const SimProgram* programFor(const QString& name, QString* path) const;
    // The process, ended when its time has come; nullptr when unknown.
    Process* find(std::int64_t pid);
    // Waits until the time or at most timeoutMs, by moving the clock; true when it came.
    bool skipTo(std::optional<std::int64_t> at, int timeoutMs);
    bool isReal(std::int64_t pid) const { return realPids_.count(pid) != 0; }

    std::map<std::int64_t, Process> processes_;
    std::int64_t nextPid_ = 1000;
    std::map<QString, SimProgram> programs_;  // by full path
    LinuxProcesses real_;
    std::set<std::int64_t> realPids_;  // real children started through the table
    QElapsedTimer clock_;
    std::int64_t skipped_ = 0;
};

}  // namespace tl::sim
