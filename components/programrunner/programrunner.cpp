#include "components/programrunner/programrunner.h"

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

std::unique_ptr<ChildProcess> ChildProcess::start(const QStringList& argv, tl::ChildStreams streams,
                                                  int& error) {
    SweepOrphans();
    error = 0;
    if (argv.isEmpty() || argv.front().isEmpty()) {
        error = ENOENT;
        return nullptr;
    }
    const tl::StartResult started = tl::SpawnProcess(argv.front(), argv.mid(1), {}, streams);
    if (started.pid <= 0) {
        error = started.error ? started.error : ENOENT;
        return nullptr;
    }
    const pid_t pid = pid_t(started.pid);
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, OpenPidFd(pid)));
}

ChildProcess::~ChildProcess() {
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
    if (got == pid_)
        code_ = CodeFromStatus(status);
    else if (got < 0)
        code_ = 0;  // reaped elsewhere: ended, with its code unknown
    return code_;
}

bool ChildProcess::waitForEnd(int timeoutMs) {
    if (exitCode()) return true;
    if (pidfd_ >= 0) {
        pollfd fd{pidfd_, POLLIN, 0};
        ::poll(&fd, 1, timeoutMs);
    } else if (timeoutMs > 0) {
        QThread::msleep(1);
    }
    return exitCode().has_value();
}

void ChildProcess::terminate() {
    if (!exitCode()) ::kill(-pid_, SIGTERM);
}

namespace {

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// A run of backslashes at i: before a quote that is special there, every two give one and an
// odd one out makes the quote literal; anywhere else they are kept as written.
qsizetype TakeBackslashes(const QString& line, qsizetype i, QStringView specialQuotes,
                          QString& word) {
    qsizetype end = i;
    while (end < line.size() && line[end] == u'\\')
        ++end;
    const qsizetype count = end - i;
    const bool beforeQuote = end < line.size() && specialQuotes.contains(line[end]);
    word += QString(beforeQuote ? count / 2 : count, u'\\');
    if (beforeQuote && count % 2 == 1) word += line[end++];
    return end;
}

}  // namespace

bool SplitCommandLine(const QString& line, QStringList& words) {
    words.clear();
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size();) {
        const QChar c = line[i];
        if (IsBlank(c)) {
            if (inWord) words << word;
            word.clear();
            inWord = false;
            ++i;
            continue;
        }
        inWord = true;
        if (c == u'\\') {
            i = TakeBackslashes(line, i, u"\"'", word);
        } else if (c == u'\'') {
            const qsizetype end = line.indexOf(u'\'', i + 1);
            if (end < 0) return false;
            word += line.mid(i + 1, end - i - 1);
            i = end + 1;
        } else if (c == u'"') {
            for (++i;;) {
                if (i >= line.size()) return false;
                if (line[i] == u'"') break;
                if (line[i] == u'\\')
                    i = TakeBackslashes(line, i, u"\"", word);
                else
                    word += line[i++];
            }
            ++i;
        } else {
            word += c;
            ++i;
        }
    }
    if (inWord) words << word;
    return true;
}

QString FindProgram(const QString& name) {
    if (name.isEmpty()) return {};
    if (!name.contains(u'/')) return QStandardPaths::findExecutable(name);
    const QFileInfo info(name);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
}
