/*
 * Starts a private Xvfb as a child process and learns its display number from it: the child gets a
 * pipe's write end as descriptor 3, Xvfb is told to write its display number there with
 * -displayfd, and the parent reads until a newline arrives, the pipe closes or about ten seconds
 * pass. The display name is ":" plus that number, and it is only meaningful after start() has
 * returned true. Each failed start sets error_. stop(), which the destructor also calls, sends
 * SIGTERM, gives Xvfb about two seconds to exit, then kills and reaps it.
 */
#include "platform/x11/xvfbserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QStandardPaths>
#include <cstring>

bool XvfbServer::installed() {
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

bool XvfbServer::start(int width, int height, int depth) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        error_ = QStringLiteral("Xvfb is not installed");
        return false;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    const QByteArray exe = program.toLocal8Bit();
    const QByteArray screen = QByteArray::number(width) + 'x' + QByteArray::number(height) + 'x' +
                              QByteArray::number(depth);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        error_ = QString::fromLocal8Bit(strerror(errno));
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // Child: die with the parent (Xvfb then removes its lock and socket), stay out of the
        // terminal's signals, hand only the write end to Xvfb, keep its chatter quiet.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent-death signal only counts from the prctl call on; if the parent already died
        // between fork and prctl, getppid no longer matches and the child exits instead of leaving
        // an orphaned Xvfb.
        if (getppid() != parent) _exit(127);
        // A process group of its own keeps terminal signals such as Ctrl+C, which go to the
        // foreground group, from reaching Xvfb.
        setpgid(0, 0);
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, STDIN_FILENO);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        constexpr int writeFd = 3;
        // Descriptor 3 is the number passed to -displayfd. A dup2 copy has close-on-exec cleared,
        // but when the pipe end already is 3 dup2 would do nothing, so the flag is cleared with
        // fcntl instead.
        if (fds[1] == writeFd) {
            fcntl(writeFd, F_SETFD, 0);
        } else if (dup2(fds[1], writeFd) < 0) {  // the copy is without close-on-exec
            _exit(127);
        }
        // Closes every descriptor above 3, so Xvfb inherits only stdio and the pipe.
        close_range(writeFd + 1, ~0U, 0);
        const QByteArray fdText = QByteArray::number(writeFd);
        execl(exe.constData(), "Xvfb", "-displayfd", fdText.constData(), "-screen", "0",
              screen.constData(), "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent drops its write end, so if Xvfb exits without writing, the read sees end of file
    // (got 0) and the loop ends at once instead of running out the ten seconds.
    close(fds[1]);
    pid_ = pid;
    QByteArray number;
    // Xvfb writes the display number once it accepts connections.
    for (int waited = 0; waited < 10000;) {
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, 100);
        waited += 100;
        if (ready <= 0) continue;
        char buffer[32];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        number.append(buffer, got);
        if (number.contains('\n')) break;
    }
    close(fds[0]);
    number = number.trimmed();
    if (number.isEmpty()) {
        error_ = QStringLiteral("Xvfb did not start");
        stop();
        return false;
    }
    display_ = u':' + QString::fromLatin1(number);
    return true;
}

void XvfbServer::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // 200 checks 10 ms apart give Xvfb about two seconds to exit on SIGTERM before it is killed.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = 0;
            return;
        }
        usleep(10000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
}
