/*
 * Builds the user-interface host that scripts talk to, and turns SIGINT and SIGTERM into an
 * orderly end of the Qt event loop. The signal handler only sets an atomic flag and asks a running
 * script to stop. A 100 ms timer polls that flag and exits the loop with status 0.
 */
#include "app/common/apphost.h"

#include <signal.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>

#include "app/console/consoleuihost.h"
#include "engine/loomscript.h"
#include "gui/guiuihost.h"

namespace {

std::atomic<bool> g_quit{false};

void OnSignal(int) {
    g_quit = true;
    TfrmLoomScript::RequestStopAsync();
}

}  // namespace

std::unique_ptr<UiHost> MakeUiHost(bool windows, tl::Desktop& desktop) {
    if (!windows) return std::make_unique<ConsoleUiHost>(false);
    auto gui = std::make_unique<GuiUiHost>();
    // The pump captures desktop by reference, so the desktop must outlive the returned host.
    gui->setModalPump([&desktop] { desktop.pumpEvents(); });
    return gui;
}

void QuitOnSignals() {
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    // The handler only sets a flag; the loop looks at it a few times a second.
    auto* check = new QTimer(QCoreApplication::instance());
    check->setInterval(100);
    QObject::connect(check, &QTimer::timeout, [] {
        if (g_quit) QCoreApplication::exit(0);
    });
    check->start();
}
