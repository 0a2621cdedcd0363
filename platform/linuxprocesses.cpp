#include "platform/linuxprocesses.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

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

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

int CodeFromStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Children that ended nobody's wait: reaped when they end (through their pidfd while an event
// loop runs) or at the next sweep, so they do not linger as zombies.
struct Orphan {
    pid_t pid;
    int pidfd;
    QPointer<QSocketNotifier> notifier;  // owned by the application, deleted with it at exit
};
std::vector<Orphan>& Orphans() {
    static std::vector<Orphan> orphans;
    return orphans;
}

void SweepOrphans() {
    std::vector<Orphan>& orphans = Orphans();
    for (auto it = orphans.begin(); it != orphans.end();) {
        int status = 0;
        const pid_t got = ::waitpid(it->pid, &status, WNOHANG);
        if (got == 0 || (got < 0 && errno == EINTR)) {
            ++it;
            continue;
        }
        if (it->notifier) {
            it->notifier->setEnabled(false);
            it->notifier->deleteLater();
        }
        if (it->pidfd >= 0) ::close(it->pidfd);
        it = orphans.erase(it);
    }
}

void Adopt(pid_t pid, int pidfd) {
    QSocketNotifier* notifier = nullptr;
    QCoreApplication* const app = QCoreApplication::instance();
    if (pidfd >= 0 && app && QThread::currentThread() == app->thread()) {
        notifier = new QSocketNotifier(pidfd, QSocketNotifier::Read, app);
        QObject::connect(notifier, &QSocketNotifier::activated, [] { SweepOrphans(); });
    }
    Orphans().push_back({pid, pidfd, notifier});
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
        const QString started = CommandName(pid, comm);
        info.exeName = info.fullPath.isEmpty()
                           ? started
                           : info.fullPath.mid(info.fullPath.lastIndexOf(u'/') + 1);
        if (started != info.exeName) info.startName = started;
        if (!info.exeName.isEmpty()) out << info;
    }
    ::closedir(proc);
    return out;
}

LinuxProcesses::LinuxProcesses(const QString& display) : display_(display.toLocal8Bit()) {
    clock_.start();
}

LinuxProcesses::~LinuxProcesses() {
    while (!started_.empty())
        release(started_.begin()->first);
}

void LinuxProcesses::setDisplay(const QString& display) {
    display_ = display.toLocal8Bit();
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
    SweepOrphans();
    ChildStreams streams;
    streams.quiet = request.quiet;
    int errorPipe[2] = {-1, -1};
    if (request.captureErrors) {
        if (::pipe2(errorPipe, O_CLOEXEC) != 0) return {0, errno};
        // Only our end waits for nothing; the program writes as to any pipe.
        ::fcntl(errorPipe[0], F_SETFL, O_NONBLOCK);
        streams.errorFd = errorPipe[1];
    }
    const StartResult result = SpawnProcess(request.program, request.arguments,
                                            request.workingDirectory, streams, display_);
    if (errorPipe[1] >= 0) ::close(errorPipe[1]);
    if (result.pid <= 0) {
        if (errorPipe[0] >= 0) ::close(errorPipe[0]);
        return {0, result.error ? result.error : ENOENT};
    }
    // A pid used again after an earlier child was reaped but not released.
    if (started_.count(result.pid)) release(result.pid);
    Child& child = started_[result.pid];
    child.pidfd = OpenPidFd(pid_t(result.pid));
    child.errorFd = errorPipe[0];
    return result;
}

std::optional<int> LinuxProcesses::reap(std::int64_t pid, Child& child) {
    if (child.code) return child.code;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid_t(pid), &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == pid_t(pid))
        child.code = CodeFromStatus(status);
    else if (got < 0)
        child.code = 0;  // reaped elsewhere: ended, with its code unknown
    return child.code;
}

std::optional<int> LinuxProcesses::exitCode(std::int64_t pid) {
    auto it = started_.find(pid);
    if (it == started_.end()) return std::nullopt;
    return reap(pid, it->second);
}

void LinuxProcesses::drain(Child& child) {
    while (child.errorFd >= 0) {
        char buffer[1024];
        const ssize_t n = ::read(child.errorFd, buffer, sizeof buffer);
        if (n > 0) {
            const qsizetype room = kErrorOutputLimit - child.errors.size();
            child.errors.append(buffer, std::min<qsizetype>(n, std::max<qsizetype>(room, 0)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        ::close(child.errorFd);  // end of the output, or a broken pipe
        child.errorFd = -1;
    }
}

// Sleeps on the pidfd (and the error pipe, which is read meanwhile so that the program never
// blocks on a full pipe); in 1 ms steps where the kernel offers no pidfd. A process that is
// not ours has nothing to wait for.
bool LinuxProcesses::waitForEnd(std::int64_t pid, int timeoutMs) {
    auto it = started_.find(pid);
    if (it == started_.end()) return true;
    Child& child = it->second;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        drain(child);
        if (reap(pid, child)) return true;
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        pollfd fds[2];
        nfds_t count = 0;
        if (child.pidfd >= 0) fds[count++] = {child.pidfd, POLLIN, 0};
        if (child.errorFd >= 0) fds[count++] = {child.errorFd, POLLIN, 0};
        ::poll(fds, count, child.pidfd >= 0 ? int(left) : 1);
    }
}

// Without windows to watch, "ready" is the idle rule: the process asleep without using CPU
// time for a moment, or ended. Our own children keep their samples from one call to the next.
bool LinuxProcesses::waitReady(std::int64_t pid, int timeoutMs) {
    auto it = started_.find(pid);
    IdleTracker ownSamples;
    IdleTracker& idle = it == started_.end() ? ownSamples : it->second.idle;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (exitCode(pid).has_value() || idle.sample(pid, clock_.elapsed())) return true;
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        if (it != started_.end())
            waitForEnd(pid, int(std::min<qint64>(left, 5)));
        else
            QThread::msleep(5);
    }
}

QByteArray LinuxProcesses::errorOutput(std::int64_t pid) {
    auto it = started_.find(pid);
    if (it == started_.end()) return {};
    drain(it->second);
    return it->second.errors;
}

void LinuxProcesses::release(std::int64_t pid) {
    auto it = started_.find(pid);
    if (it == started_.end()) return;
    Child& child = it->second;
    if (child.errorFd >= 0) ::close(child.errorFd);
    if (reap(pid, child)) {
        if (child.pidfd >= 0) ::close(child.pidfd);
    } else {
        Adopt(pid_t(pid), child.pidfd);
    }
    started_.erase(it);
}

StartResult SpawnProcess(const QString& program, const QStringList& arguments,
                         const QString& workingDirectory, ChildStreams streams,
                         const QByteArray& display) {
    if (program.isEmpty()) return {0, ENOENT};
    std::vector<QByteArray> args;
    args.push_back(QFile::encodeName(program));
    for (const QString& a : arguments)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Our own handlers and blocked signals are no business of the program.
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (streams.quiet) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    if (streams.errorFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, streams.errorFd, STDERR_FILENO);
    const QByteArray dir = QFile::encodeName(workingDirectory);
    if (!dir.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // Our environment, with DISPLAY naming the display we drive.
    std::vector<char*> envp;
    QByteArray displayEntry;
    if (!display.isEmpty()) {
        displayEntry = "DISPLAY=" + display;
        for (char** entry = environ; *entry; ++entry)
            if (std::strncmp(*entry, "DISPLAY=", 8) != 0) envp.push_back(*entry);
        envp.push_back(displayEntry.data());
        envp.push_back(nullptr);
    }

    pid_t pid = 0;
    // glibc reports a failed exec (and a failed chdir) as the return value, with the child's
    // errno.
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(),
                                display.isEmpty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return {0, rc};
    return {pid, 0};
}

QString FindExecutable(const QString& name) {
    if (name.isEmpty()) return {};
    if (!name.contains(u'/')) return QStandardPaths::findExecutable(name);
    const QFileInfo info(name);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
}

std::optional<ProcessActivity> ReadProcessActivity(std::int64_t pid) {
    if (pid <= 0) return std::nullopt;
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(pid));
    const QByteArray stat = ReadProcFile(path);
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    // After the name: state, then fields 4 to 13, then utime and stime.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 13 || fields[0].isEmpty()) return std::nullopt;
    ProcessActivity activity;
    activity.state = fields[0][0];
    activity.cpuTicks = fields[11].toULongLong() + fields[12].toULongLong();
    return activity;
}

bool IdleTracker::sample(std::int64_t pid, std::int64_t nowMs) {
    const std::optional<ProcessActivity> now = ReadProcessActivity(pid);
    if (!now || now->state == 'Z' || now->state == 'X') return true;
    // Sleeping in a wait for input, or stopped; a disk wait ('D') is still starting up.
    const bool asleep =
        now->state == 'S' || now->state == 'T' || now->state == 't' || now->state == 'I';
    if (!asleep || lastTicks_ != now->cpuTicks) {
        lastTicks_ = now->cpuTicks;
        quietSince_ = asleep ? nowMs : -1;
        return false;
    }
    if (quietSince_ < 0) quietSince_ = nowMs;
    return nowMs - quietSince_ >= kIdleMs;
}

}  // namespace tl
