/*
 * Implements the console host: every box, message and prompt goes to standard error, answers are
 * read line by line from standard input, and script output goes to standard output. readLine is
 * the only reader. It keeps raw bytes in pending_, polls stdin in 10 ms slices and runs Qt events
 * between slices, so timers and closeAskBox still arrive while it waits. Yes/no questions and
 * input boxes are built on it. closeAskBox sets closedWith_, which ends the current wait and
 * becomes the answer.
 */
#include "app/console/consoleuihost.h"

#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "engine/simpletrayicon.h"

namespace {

void WriteErr(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

std::optional<QString> ConsoleUiHost::readLine(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // A close left over from an earlier question must not end this one.
    closedWith_.reset();
    while (true) {
        const qsizetype nl = pending_.indexOf('\n');
        if (nl >= 0) {
            QByteArray line = pending_.left(nl);
            pending_.remove(0, nl + 1);
            // CRLF lines lose the carriage return as well, so "y\r\n" reads as "y".
            if (line.endsWith('\r')) line.chop(1);
            return QString::fromUtf8(line);
        }
        // After end of input, a last line without a newline is returned once; every later call
        // returns nothing.
        if (inputEnded_) {
            if (pending_.isEmpty()) return std::nullopt;
            const QString last = QString::fromUtf8(pending_);
            pending_.clear();
            return last;
        }
        // A timeout of zero or less waits without limit. A closeAskBox made by an event handled
        // below ends the wait on the next pass.
        if (closedWith_ || (timeoutMs > 0 && clock.elapsed() >= timeoutMs)) return std::nullopt;
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&fd, 1, 10);
        if (ready > 0) {
            char buffer[4096];
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            // Zero bytes means end of file. A read error or a poll error is treated the same way,
            // so stdin is not read again.
            if (got <= 0)
                inputEnded_ = true;
            else
                pending_.append(buffer, got);
        } else if (ready < 0) {
            inputEnded_ = true;
        }
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
    }
}

int ConsoleUiHost::answerYesNo(const QString& text, int buttons) {
    WriteErr(text + QStringLiteral(" [y/N]"));
    const std::optional<QString> line = readLine(0);
    // A box closed by the script answers with the value given to closeAskBox, whatever was typed.
    if (closedWith_) return *closedWith_;
    const QString answer = line ? line->trimmed().toLower() : QString();
    if (answer == QLatin1String("y") || answer == QLatin1String("yes")) return mrYes;
    // Anything other than y or yes, including end of input, answers No when the buttons offer it
    // and Cancel otherwise. For example, an empty line with buttons lacking mbNo gives mrCancel.
    return (buttons & mbNo) ? mrNo : mrCancel;
}

int ConsoleUiHost::messageBox(const QString& text, MsgKind, int buttons) {
    if (buttons & mbYes) return answerYesNo(text, buttons);
    WriteErr(text);
    // Reports that offer Abort end the run only with --on-error=abort; otherwise they answer OK
    // and the script goes on.
    if ((buttons & mbAbort) && abortOnError_) return mrAbort;
    return mrOk;
}

int ConsoleUiHost::askBox(const QString& text, MsgKind, int, int buttons) {
    return answerYesNo(text, buttons);
}

void ConsoleUiHost::closeAskBox(int result) {
    closedWith_ = result;
}

void ConsoleUiHost::plainMessage(const QString& text) {
    WriteErr(text);
}

int ConsoleUiHost::showMessageWindow(const MessageWindowRequest& request) {
    WriteErr(request.text);
    // Ids count up from 1 and are never reused; closeMessageWindow ignores them here.
    return nextWindowId_++;
}

std::optional<QString> ConsoleUiHost::inputBox(const InputBoxRequest& request) {
    // The box's edit starts with the default text: an empty answer keeps it.
    if (request.defaultText.isEmpty()) {
        WriteErr(request.prompt);
        return readLine(request.timeoutMs);
    }
    WriteErr(request.prompt + QStringLiteral(" [") + request.defaultText + u']');
    const std::optional<QString> line = readLine(request.timeoutMs);
    if (line && line->isEmpty()) return request.defaultText;
    return line;
}

std::unique_ptr<TrayIcon> ConsoleUiHost::createTrayIcon(const QString& name) {
    return std::make_unique<SimpleTrayIcon>(name);
}

bool ConsoleUiHost::writeOutput(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    return true;
}
