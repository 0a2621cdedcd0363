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

private:
    std::map<std::int64_t, std::optional<int>> started_;  // our children and their exit codes
};

}  // namespace tl
