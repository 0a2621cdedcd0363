// A desktop for tests of the process commands against real processes: the simulated desktop
// for everything else, the system's processes (read from /proc), and no DDE, as on every real
// backend.
#pragma once

#include "platform/linuxprocesses.h"
#include "platform/sim/simdesktop.h"

class RealProcessDesktop final : public tl::Desktop {
public:
    QString name() const override { return QStringLiteral("real-processes"); }
    tl::IWindows& windows() override { return sim.windows(); }
    tl::IKeyboard& keyboard() override { return sim.keyboard(); }
    tl::IMouse& mouse() override { return sim.mouse(); }
    tl::IScreen& screen() override { return sim.screen(); }
    tl::IClipboard& clipboard() override { return sim.clipboard(); }
    tl::IControls& controls() override { return sim.controls(); }
    tl::IProcesses& processes() override { return real; }
    tl::IHotKeys& hotKeys() override { return sim.hotKeys(); }
    tl::ICapture& capture() override { return sim.capture(); }
    void pumpEvents() override { sim.pumpEvents(); }

    tl::sim::SimDesktop sim;
    tl::LinuxProcesses real;
};
