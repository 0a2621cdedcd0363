// Stopping and pausing a run: the stop flag, stop requests from anywhere, and the pause loop.
#include <dlfcn.h>

#include <QThread>
#include <atomic>

#include "engine/engineinternal.h"
#include "engine/loomscript.h"

namespace {

// Set from anywhere (signal handlers included); turned into StopScript by the next message
// processing.
std::atomic<bool> g_stopRequested{false};

}  // namespace

bool TakeStopRequest() {
    return g_stopRequested.exchange(false);
}

bool StopRequestPending() {
    return g_stopRequested.load(std::memory_order_relaxed);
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
