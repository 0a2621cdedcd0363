#include "platform/linuxprocesses.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <limits>

extern char** environ;

namespace tl {

namespace {

// The whole of a small /proc file; empty when it cannot be read.
QByteArray ReadProcFile(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    QByteArray data;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        data.append(buffer, n);
    }
    ::close(fd);
    return data;
}

// State letter and command name from /proc/<pid>/stat ("pid (comm) S ..."; the name may hold
// blanks and parentheses, so it ends at the last ")").
bool ReadStat(long pid, char& state, QString& comm) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    const QByteArray stat = ReadProcFile(path);
    const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
    if (open < 0 || close < open || close + 2 >= stat.size()) return false;
    comm = QString::fromLocal8Bit(stat.mid(open + 1, close - open - 1));
    state = stat[close + 2];
    return true;
}

QString ExecutablePath(long pid) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%ld/exe", pid);
    char target[4096];
    const ssize_t n = ::readlink(path, target, sizeof target - 1);
    if (n <= 0) return {};
    QString full = QFile::decodeName(QByteArray(target, n));
    if (full.endsWith(QLatin1String(" (deleted)"))) full.chop(10);
    return full;
}

// The kernel keeps 15 characters of a command name; argv[0] gives the whole name when it
// begins with them.
QString CommandName(long pid, const QString& comm) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%ld/cmdline", pid);
    const QByteArray cmdline = ReadProcFile(path);
    const QString argv0 = QFile::decodeName(cmdline.left(cmdline.indexOf('\0')));
    const QString name = argv0.mid(argv0.lastIndexOf(u'/') + 1);
    return comm.size() >= 15 && name.startsWith(comm) ? name : comm;
}

bool IsDecimal(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

}  // namespace

// One entry per live process; zombies (ended, not yet reaped) are gone for the scripts.
QList<ProcessInfo> LinuxProcesses::list() {
    QList<ProcessInfo> out;
    DIR* proc = ::opendir("/proc");
    if (!proc) return out;
    while (const dirent* entry = ::readdir(proc)) {
        if (!IsDecimal(entry->d_name)) continue;
        const long pid = std::strtol(entry->d_name, nullptr, 10);
        char state = 0;
        QString comm;
        if (!ReadStat(pid, state, comm) || state == 'Z' || state == 'X') continue;
        ProcessInfo info;
        info.pid = pid;
        info.fullPath = ExecutablePath(pid);
        info.exeName = info.fullPath.isEmpty()
                           ? CommandName(pid, comm)
                           : info.fullPath.mid(info.fullPath.lastIndexOf(u'/') + 1);
        if (!info.exeName.isEmpty()) out << info;
    }
    ::closedir(proc);
    return out;
}

bool LinuxProcesses::alive(std::int64_t pid) {
    if (started_.count(pid)) return !exitCode(pid).has_value();
    char state = 0;
    QString comm;
    return ::kill(pid_t(pid), 0) == 0 && ReadStat(long(pid), state, comm) && state != 'Z' &&
           state != 'X';
}

// SIGTERM lets a program end cleanly; one that is still there after the grace time is killed.
// Ids that are no single process (0 and negative ones signal whole groups) are refused.
bool LinuxProcesses::terminate(std::int64_t pid) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    if (::kill(pid_t(pid), SIGTERM) != 0) return false;
    if (pid == ::getpid()) return true;  // our own handler decides how to stop
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kTerminateGraceMs) {
        if (!alive(pid)) return true;
        QThread::usleep(1000);
    }
    ::kill(pid_t(pid), SIGKILL);
    return true;
}

StartResult LinuxProcesses::start(const StartRequest& request) {
    std::vector<QByteArray> args;
    args.push_back(QFile::encodeName(request.program));
    for (const QString& a : request.arguments)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray dir = QFile::encodeName(request.workingDirectory);
    if (!dir.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return {0, rc};
    started_[pid] = std::nullopt;
    return {pid, 0};
}

std::optional<int> LinuxProcesses::exitCode(std::int64_t pid) {
    auto it = started_.find(pid);
    if (it == started_.end()) return std::nullopt;
    if (it->second) return it->second;
    int status = 0;
    if (waitpid(pid_t(pid), &status, WNOHANG) == pid_t(pid)) {
        it->second = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return it->second;
}

bool LinuxProcesses::waitReady(std::int64_t pid, int timeoutMs) {
    // Without a window to watch for, "ready" is the process having started and settled.
    QThread::msleep(static_cast<unsigned long>(std::min(timeoutMs, 100)));
    return kill(pid_t(pid), 0) == 0 || exitCode(pid).has_value();
}

}  // namespace tl
