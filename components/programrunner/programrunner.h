// Programs that script commands start through the desktop's process table: a handle that
// waits for a program and lets it go when the command is done with it, and the splitting of
// command lines into words.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/desktop.h"

// The exit code a program reports while it still runs.
constexpr int kStillActive = 259;

// A program a command started. The process table forgets it when the handle goes; a program
// still running is then reaped in the background once it ends.
class ChildProcess {
public:
    // Starts the request's program. Nothing, and the errno of the failure in error, when it
    // cannot start.
    static std::unique_ptr<ChildProcess> start(tl::IProcesses& processes,
                                               const tl::StartRequest& request, int& error);
    ~ChildProcess() { processes_.release(pid_); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    std::int64_t pid() const { return pid_; }
    // The exit code (128 + the signal number when a signal ended it); nothing while it runs.
    std::optional<int> exitCode() { return processes_.exitCode(pid_); }
    // Waits at most timeoutMs for the end; true once the program has ended.
    bool waitForEnd(int timeoutMs) { return processes_.waitForEnd(pid_, timeoutMs); }
    // True once the program is ready for input (it idles, or has ended); the samples of
    // successive calls add up.
    bool ready() { return processes_.waitReady(pid_, 0); }
    // What it wrote to standard error, when the request captured it.
    QByteArray errorOutput() { return processes_.errorOutput(pid_); }
    // Ends the program.
    void terminate() { processes_.terminate(pid_); }

private:
    ChildProcess(tl::IProcesses& processes, std::int64_t pid) : processes_(processes), pid_(pid) {}

    tl::IProcesses& processes_;
    std::int64_t pid_;
};

// Splits a command line into words with a shell's quoting, without any expansion: blanks (space,
// tab, line breaks) separate words; single quotes keep everything literally; double quotes keep
// everything but the closing quote. Backslashes are ordinary characters, so Windows-style paths
// keep them; only before a quote that would open or close a quoted part do they escape it, as
// Windows reads command lines: \" is a literal quote, \\" one backslash and a real quote.
// False on an unterminated quote.
bool SplitCommandLine(const QString& line, QStringList& words);
