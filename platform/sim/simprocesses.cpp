/*
 * Keeps a table of simulated processes keyed by pid, and passes every call about a pid it started
 * on the system to a LinuxProcesses member, telling the two kinds apart by the realPids_ set.
 * start looks the requested name up among the registered programs. A match becomes a table entry
 * whose ready and end times are stamped on the table's clock, and anything else goes to the real
 * side. Ending is lazy: find marks a process ended once the clock has passed its end time, so
 * every query goes through find. Waits on simulated processes move the clock on through skipTo
 * instead of sleeping.
 */
#include "platform/sim/simprocesses.h"

#include <algorithm>

namespace tl::sim {

namespace {

// Returns the text after the last slash. With no slash, lastIndexOf gives -1 and the whole path
// comes back: "/usr/bin/gedit" gives "gedit", and "gedit" stays "gedit".
QString FileName(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

}  // namespace

SimProcesses::SimProcesses() {
    clock_.start();
}

std::int64_t SimProcesses::addProcess(const QString& fullPath) {
    // Skips ids that real children already hold, so one pid never names both a table entry and a
    // real process.
    while (isReal(nextPid_))
        ++nextPid_;
    Process p;
    p.info.pid = nextPid_++;
    p.info.fullPath = fullPath;
    p.info.exeName = FileName(fullPath);
    processes_[p.info.pid] = p;
    return p.info.pid;
}

void SimProcesses::addProgram(const QString& fullPath, const SimProgram& program) {
    programs_[fullPath] = program;
}

std::optional<StartRequest> SimProcesses::startedWith(std::int64_t pid) const {
    const auto it = processes_.find(pid);
    return it == processes_.end() ? std::nullopt : it->second.request;
}

const SimProgram* SimProcesses::programFor(const QString& name, QString* path) const {
    // Takes the first match in path order. A full path must match exactly, while a bare name
    // without a slash matches any registered path with that file name, so of two registered paths
    // ending in the same name the alphabetically first wins.
    for (const auto& [fullPath, program] : programs_) {
        if (name == fullPath || (!name.contains(u'/') && name == FileName(fullPath))) {
            *path = fullPath;
            return &program;
        }
    }
    return nullptr;
}

SimProcesses::Process* SimProcesses::find(std::int64_t pid) {
    const auto it = processes_.find(pid);
    if (it == processes_.end()) return nullptr;
    Process& p = it->second;
    // Turns the scheduled end into an exit code the first time the process is looked up after its
    // end time. A code already set by terminate is kept.
    if (!p.exitCode && p.endAt && now() >= *p.endAt) p.exitCode = p.endCode;
    return &p;
}

bool SimProcesses::skipTo(std::optional<std::int64_t> at, int timeoutMs) {
    // Negative timeouts count as zero. With no target time, left is set past the limit, so the
    // whole timeout is skipped and the result is false. For example, at = now()+500 with timeoutMs
    // 200 skips 200 and returns false; with 1000 it skips 500 and returns true.
    const std::int64_t limit = std::max(timeoutMs, 0);
    const std::int64_t left = at ? std::max<std::int64_t>(*at - now(), 0) : limit + 1;
    skipped_ += std::min(left, limit);
    return left <= limit;
}

// --- IProcesses ---

QList<ProcessInfo> SimProcesses::list() {
    QList<ProcessInfo> out;
    for (const auto& entry : processes_)
        if (const Process* p = find(entry.first); !p->exitCode) out << p->info;
    return out;
}

bool SimProcesses::terminate(std::int64_t pid) {
    if (isReal(pid)) return real_.terminate(pid);
    Process* p = find(pid);
    if (!p || p->exitCode) return false;
    p->exitCode = 1;
    return true;
}

StartResult SimProcesses::start(const StartRequest& request) {
    QString path;
    const SimProgram* program = programFor(request.program, &path);
    if (!program) {
        const StartResult result = real_.start(request);
        if (result.pid > 0) realPids_.insert(result.pid);
        return result;
    }
    if (program->startError) return {0, program->startError};
    const std::int64_t pid = addProcess(path);
    Process& p = processes_[pid];
    const std::int64_t started = now();
    if (program->readyMs) p.readyAt = started + *program->readyMs;
    if (program->endMs) p.endAt = started + *program->endMs;
    p.endCode = program->exitCode;
    p.request = request;
    if (request.captureErrors) p.errors = program->errorOutput;
    return {pid, 0};
}

QString SimProcesses::findProgram(const QString& name) {
    QString path;
    return programFor(name, &path) ? path : real_.findProgram(name);
}

std::optional<int> SimProcesses::exitCode(std::int64_t pid) {
    if (isReal(pid)) return real_.exitCode(pid);
    const Process* p = find(pid);
    return p ? p->exitCode : std::nullopt;
}

bool SimProcesses::waitForEnd(std::int64_t pid, int timeoutMs) {
    if (isReal(pid)) return real_.waitForEnd(pid, timeoutMs);
    Process* p = find(pid);
    if (!p || p->exitCode) return true;
    skipTo(p->endAt, timeoutMs);
    // find runs again because the clock has moved. With no end time, the full timeout is skipped
    // and the result is false.
    return find(pid)->exitCode.has_value();
}

// A process of the scene counts as ready; a simulated program when its time has come or it
// has ended.
bool SimProcesses::waitReady(std::int64_t pid, int timeoutMs) {
    if (isReal(pid)) return real_.waitReady(pid, timeoutMs);
    Process* p = find(pid);
    if (!p || p->exitCode || !p->request) return p != nullptr;
    std::optional<std::int64_t> at = p->readyAt;
    // Waits for whichever comes first, readiness or the end, so a program that ends before it
    // would be ready still stops the wait at its end.
    if (p->endAt && (!at || *p->endAt < *at)) at = p->endAt;
    return skipTo(at, timeoutMs);
}

QByteArray SimProcesses::errorOutput(std::int64_t pid) {
    if (isReal(pid)) return real_.errorOutput(pid);
    const Process* p = find(pid);
    return p ? p->errors : QByteArray();
}

// Simulated processes stay in the table (the process commands still see them); real ones are
// handed back to the system's table.
void SimProcesses::release(std::int64_t pid) {
    if (!isReal(pid)) return;
    real_.release(pid);
    realPids_.erase(pid);
}

}  // namespace tl::sim
