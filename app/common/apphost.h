// What the manager's programs share around main(): the user-interface host of scripts and an
// orderly end on SIGINT and SIGTERM.
#pragma once

#include <memory>

#include "engine/uihost.h"
#include "platform/desktop.h"

// Windows (the Qt Widgets host, which keeps the desktop's events flowing while a box waits)
// when windows is true, else the console host.
std::unique_ptr<UiHost> MakeUiHost(bool windows, tl::Desktop& desktop);

// From now on SIGINT and SIGTERM stop a running macro and end the event loop with status 0.
void QuitOnSignals();
