#include "platform/linuxprocesses.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

extern char** environ;

namespace tl {

QList<ProcessInfo> LinuxProcesses::list() {
    QList<ProcessInfo> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool ok = false;
        const std::int64_t pid = entry.toLongLong(&ok);
        if (!ok) continue;
        ProcessInfo info;
        info.pid = pid;
        info.fullPath = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        if (!info.fullPath.isEmpty()) {
            info.exeName = QFileInfo(info.fullPath).fileName();
        } else {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (comm.open(QIODevice::ReadOnly))
                info.exeName = QString::fromLocal8Bit(comm.readAll()).trimmed();
        }
        if (!info.exeName.isEmpty()) out << info;
    }
    return out;
}

bool LinuxProcesses::terminate(std::int64_t pid) {
    return pid > 0 && kill(pid_t(pid), SIGTERM) == 0;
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
