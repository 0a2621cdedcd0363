// The simulated desktop's process table.
#include "platform/sim/simdesktop.h"

namespace tl::sim {

std::int64_t SimDesktop::addProcess(const QString& fullPath) {
    SimProcess p;
    p.info.pid = nextPid_++;
    p.info.fullPath = fullPath;
    p.info.exeName = fullPath.mid(fullPath.lastIndexOf('/') + 1);
    processes_[p.info.pid] = p;
    return p.info.pid;
}

// --- IProcesses ---

QList<ProcessInfo> SimDesktop::list() {
    QList<ProcessInfo> out;
    for (const auto& [pid, p] : processes_)
        if (!p.exitCode) out << p.info;
    return out;
}

bool SimDesktop::terminate(std::int64_t pid) {
    auto it = processes_.find(pid);
    if (it == processes_.end() || it->second.exitCode) return false;
    it->second.exitCode = 1;
    return true;
}

StartResult SimDesktop::start(const StartRequest& request) {
    return {addProcess(request.program), 0};
}

std::optional<int> SimDesktop::exitCode(std::int64_t pid) {
    auto it = processes_.find(pid);
    return it == processes_.end() ? std::nullopt : it->second.exitCode;
}

bool SimDesktop::waitReady(std::int64_t pid, int) {
    return processes_.count(pid) != 0;
}

}  // namespace tl::sim
