/*
 * Starts child programs and follows them until they end. start spawns through tl::SpawnProcess and
 * opens a pidfd where the system has one. exitCode reaps without blocking and caches the code, and
 * waitForEnd waits on the pidfd before asking again. A ChildProcess destroyed while its child
 * still runs hands the pid and pidfd to a process-wide orphan list. That list is swept at every
 * start and, on the main thread, when the pidfd turns readable. SplitCommandLine and FindProgram
 * turn a command line into words and a program path.
 */
#include "commands/programrunner.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <vector>

namespace {

// Gives -1 where SYS_pidfd_open is not defined. Callers then use the no-pidfd paths: short sleeps
// in waitForEnd, and no notifier for orphans.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

int CodeFromStatus(int status) {
    // A normal exit keeps its code: exit 3 gives 3. A signal death gives 128 plus the signal, so
    // signal 15 gives 143.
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
        // A child still running, or an interrupted call, stays listed. Any other result, whether
        // reaped now or a waitpid error, drops the entry and releases its notifier and pidfd.
        if (got == 0 || (got < 0 && errno == EINTR)) {
            ++it;
            continue;
        }
        if (it->notifier) {
            it->notifier->setEnabled(false);
            // deleteLater rather than delete, because this sweep can be running inside that
            // notifier's own activated signal.
            it->notifier->deleteLater();
        }
        if (it->pidfd >= 0) ::close(it->pidfd);
        it = orphans.erase(it);
    }
}

void Adopt(pid_t pid, int pidfd) {
    QSocketNotifier* notifier = nullptr;
    QCoreApplication* const app = QCoreApplication::instance();
    // A notifier is only made on the application's thread with an application present. Otherwise
    // the orphan waits for the sweep in the next start.
    if (pidfd >= 0 && app && QThread::currentThread() == app->thread()) {
        notifier = new QSocketNotifier(pidfd, QSocketNotifier::Read, app);
        QObject::connect(notifier, &QSocketNotifier::activated, [] { SweepOrphans(); });
    }
    Orphans().push_back({pid, pidfd, notifier});
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const QStringList& argv, tl::ChildStreams streams,
                                                  int& error) {
    SweepOrphans();
    error = 0;
    // An empty argv or an empty program name fails with ENOENT before anything is spawned.
    if (argv.isEmpty() || argv.front().isEmpty()) {
        error = ENOENT;
        return nullptr;
    }
    const tl::StartResult started = tl::SpawnProcess(argv.front(), argv.mid(1), {}, streams);
    if (started.pid <= 0) {
        // A spawn that reports no error code is still given ENOENT, so a null result always comes
        // with a nonzero error.
        error = started.error ? started.error : ENOENT;
        return nullptr;
    }
    const pid_t pid = pid_t(started.pid);
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, OpenPidFd(pid)));
}

ChildProcess::~ChildProcess() {
    // The test is has_value, so a child that ended with code 0 also counts as ended. Only a child
    // still running is adopted, and adoption keeps its pidfd open.
    if (exitCode()) {
        if (pidfd_ >= 0) ::close(pidfd_);
        return;
    }
    Adopt(pid_, pidfd_);
}

std::optional<int> ChildProcess::exitCode() {
    if (code_) return code_;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid_, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    // The pid means ended, with its code decoded. 0 means still running, and code_ stays empty. An
    // error means another waiter reaped it, so it counts as ended with code 0.
    if (got == pid_)
        code_ = CodeFromStatus(status);
    else if (got < 0)
        code_ = 0;  // reaped elsewhere: ended, with its code unknown
    return code_;
}

bool ChildProcess::waitForEnd(int timeoutMs) {
    if (exitCode()) return true;
    // The poll result is ignored; exitCode alone decides. Without a pidfd only 1 ms passes
    // whatever the timeout, so callers must loop.
    if (pidfd_ >= 0) {
        pollfd fd{pidfd_, POLLIN, 0};
        ::poll(&fd, 1, timeoutMs);
    } else if (timeoutMs > 0) {
        QThread::msleep(1);
    }
    return exitCode().has_value();
}

void ChildProcess::terminate() {
    // The negative pid sends SIGTERM to the whole process group with id pid_, and only while no
    // exit has been seen.
    if (!exitCode()) ::kill(-pid_, SIGTERM);
}

bool SplitCommandLine(const QString& line, QStringList& words) {
    words.clear();
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
            if (inWord) words << word;
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == u'\'') {
            const qsizetype end = line.indexOf(u'\'', i + 1);
            if (end < 0) return false;
            word += line.mid(i + 1, end - i - 1);
            i = end;
        } else if (c == u'"') {
            for (++i;; ++i) {
                if (i >= line.size()) return false;
                const QChar d = line[i];
                if (d == u'"') break;
                if (d == u'\\' && i + 1 < line.size() &&
                    QStringView(u"\\\"$`").contains(line[i + 1]))
                    ++i;
                word += line[i];
            }
        } else if (c == u'\\' && i + 1 < line.size()) {
            // A trailing lone backslash fails the bound check and is kept as a literal character.
            word += line[++i];
        } else {
            word += c;
        }
    }
    if (inWord) words << word;
    return true;
}

QString FindProgram(const QString& name) {
    if (name.isEmpty()) return {};
    // A name without a slash is searched along PATH. A name with a slash must be an executable
    // file and comes back absolute; otherwise the result is empty.
    if (!name.contains(u'/')) return QStandardPaths::findExecutable(name);
    const QFileInfo info(name);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
}
