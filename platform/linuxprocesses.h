// Processes of the real system, read from /proc; shared by the real-desktop backends.
#pragma once

#include <map>

#include "platform/desktop.h"

namespace tl {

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
