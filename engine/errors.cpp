// Talking to the user while a script runs: the error report, message boxes, stop and pause,
// message processing and the idle timer.
#include <dlfcn.h>
#include <sched.h>

#include <QCoreApplication>
#include <QThread>
#include <iterator>

#include "engine/loomscript.h"

namespace {

// Set from anywhere (signal handlers included); turned into StopScript by the next message
// processing.
std::atomic<bool> g_stopRequested{false};

constexpr int kIdleLimit = 0x7FFFFFF8;

}  // namespace

QString TfrmLoomScript::macroName(tVarArray& vars) const {
    return vars.empty() ? QString() : vars[0].macroName;
}

void TfrmLoomScript::PerformError(const QString& message, tVarArray& vars) {
    if (FlagIsOne("IGNOREERRORS", vars)) return;
    const QString text = QStringLiteral("Error in : ") + macroName(vars) + QStringLiteral("\r\n") +
                         QStringLiteral("Line") + QStringLiteral(": ") +
                         QString::number(currentLine(vars)) + QStringLiteral(" - ") + message;
    if (MessageDlg(text, MsgKind::Information, 0, mbOK | mbAbort) == mrAbort) StopScript();
}

int TfrmLoomScript::MessageDlg(const QString& message, MsgKind kind, int /*helpContext*/,
                               int buttons) {
    // The box takes the foreground; the window the script works with gets it back after.
    const tl::WindowId previous = desktop_.windows().foreground();
    const int result = ui_.messageBox(message, kind, buttons);
    if (previous != 0 && desktop_.windows().foreground() != previous)
        desktop_.windows().bringToFront(previous, false);
    return result;
}

int TfrmLoomScript::AskMessageDlg(const QString& message, MsgKind kind, int helpContext,
                                  int buttons) {
    const tl::WindowId previous = desktop_.windows().foreground();
    const int result = ui_.askBox(message, kind, helpContext, buttons);
    if (previous != 0 && desktop_.windows().foreground() != previous)
        desktop_.windows().bringToFront(previous, false);
    return result;
}

void TfrmLoomScript::StopScript() {
    stop_ = true;
    for (void* library : importLibraries)
        dlclose(library);
    importLibraries.clear();
}

void TfrmLoomScript::RequestStopAsync() {
    g_stopRequested.store(true);
}

void TfrmLoomScript::ProcessMessages() {
    lastMessages_ = messageClock_.elapsed();
    sched_yield();
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
    ui_.processEvents();
    desktop_.pumpEvents();
    if (g_stopRequested.exchange(false)) StopScript();
    if (!messageWatchers_.empty() && !inWatchers_) {
        // A watcher may process messages itself; it must not run again inside its own call.
        inWatchers_ = true;
        std::vector<std::function<bool()>> watchers;
        watchers.swap(messageWatchers_);
        std::erase_if(watchers, [](const std::function<bool()>& watch) { return !watch(); });
        watchers.insert(watchers.end(), std::make_move_iterator(messageWatchers_.begin()),
                        std::make_move_iterator(messageWatchers_.end()));
        messageWatchers_.swap(watchers);
        inWatchers_ = false;
    }
}

void TfrmLoomScript::AddMessageWatcher(std::function<bool()> watcher) {
    if (watcher) messageWatchers_.push_back(std::move(watcher));
}

void TfrmLoomScript::ProcessMessagesIfDue() {
    // Once per millisecond keeps hot keys, timers and the stop request prompt without paying
    // for an event-loop pass on every line.
    if (messageClock_.elapsed() != lastMessages_ || g_stopRequested.load(std::memory_order_relaxed))
        ProcessMessages();
}

void TfrmLoomScript::CheckPause(const QString& logFile) {
    if (!paused_) return;
    if (processArgsContain(QStringLiteral("-PAUSE_OPTIONS"))) {
        const int answer =
            MessageDlg(QStringLiteral("Paused.\r\nLog File: ") + logFile + QStringLiteral("\r\n") +
                           QStringLiteral("Do you want to terminate?"),
                       MsgKind::Information, 0, mbYes | mbNo);
        if (answer == mrYes) {
            stop_ = true;
            return;
        }
    }
    while (paused_ && !stopFlag()) {
        ProcessMessages();
        QThread::usleep(1000);
    }
}

void TfrmLoomScript::AppMessageHandler(Activity activity) {
    if (activity == Activity::Input) inputIdle_ = 0;
    inputPaintIdle_ = 0;
}

void TfrmLoomScript::setTimedQuestion(int remainingMs) {
    timedQuestion_ = true;
    timedRemaining_ = remainingMs;
}

void TfrmLoomScript::clearTimedQuestion() {
    timedQuestion_ = false;
}

void TfrmLoomScript::tmrIdleTimer() {
    if (inputIdle_ < kIdleLimit) ++inputIdle_;
    if (inputPaintIdle_ < kIdleLimit) ++inputPaintIdle_;
    if (timedQuestion_) {
        if (timedRemaining_ <= 0) {
            ui_.closeAskBox(mrYes);
            timedRemaining_ = -1;
        } else {
            timedRemaining_ -= 1000;
        }
    }
    if (!noTray && blinking_) {
        blinkPhase_ = !blinkPhase_;
        ui_.setRunIconAlternate(blinkPhase_);
    }
}
