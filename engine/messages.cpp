// Message processing while a script runs: the host's event loop, the desktop's events, the
// watchers that ride along, and the idle timer with its counters, timed questions and blinking.
#include <sched.h>

#include <QCoreApplication>
#include <iterator>

#include "engine/engineinternal.h"
#include "engine/loomscript.h"

namespace {

constexpr int kIdleLimit = 0x7FFFFFF8;

}  // namespace

void TfrmLoomScript::ProcessMessages() {
    lastMessages_ = messageClock_.elapsed();
    sched_yield();
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
    ui_.processEvents();
    desktop_.pumpEvents();
    if (TakeStopRequest()) StopScript();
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
    if (messageClock_.elapsed() != lastMessages_ || StopRequestPending()) ProcessMessages();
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
