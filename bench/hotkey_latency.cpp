// Hot-key latency on X11: from an XTest press of Ctrl+Shift+F7 (sent by a second client, as
// a keyboard would) to the call of the backend's hot-key handler, and to the first line of a
// LoomScript macro that the handler runs. Busy-pumps the backend's events as a waiting script
// does. Prints the median, the 90th percentile and the worst case of each in milliseconds.
//   taskloom_hotkey_latency [--display NAME] [--presses N]
// Without --display it starts a private Xvfb.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/benchrun.h"
#include "platform/vkeys.h"
#include "platform/x11/x11desktop.h"
#include "platform/x11/xvfbserver.h"

// Xlib after every Qt header.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using Clock = std::chrono::steady_clock;

// The time the handler or the macro's first line was reached.
Clock::time_point gStamped;

void StampLine(CommandContext&, const QString&, tVarArray&) {
    gStamped = Clock::now();
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void Report(const char* name, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) { return samples[std::size_t(q * (samples.size() - 1))]; };
    std::printf("%-28s median %.3f ms  p90 %.3f ms  max %.3f ms  (%zu presses)\n", name, at(0.5),
                at(0.9), samples.back(), samples.size());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString display;
    int presses = 200;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--display")) display = args[i + 1];
        if (args[i] == QLatin1String("--presses")) presses = std::max(1, args[i + 1].toInt());
    }
    XvfbServer xvfb;
    if (display.isEmpty()) {
        if (!xvfb.start(1024, 768)) {
            std::fprintf(stderr, "%s\n", qPrintable(xvfb.error()));
            return 2;
        }
        display = xvfb.display();
    }
    QString error;
    const std::unique_ptr<tl::x11::X11Desktop> desktop = tl::x11::X11Desktop::open(display, &error);
    Display* keyboard = XOpenDisplay(display.toLocal8Bit().constData());
    if (!desktop || !keyboard) {
        std::fprintf(stderr, "cannot open display %s\n", qPrintable(display));
        return 2;
    }
    const KeyCode ctrl = XKeysymToKeycode(keyboard, XK_Control_L);
    const KeyCode shift = XKeysymToKeycode(keyboard, XK_Shift_L);
    const KeyCode f7 = XKeysymToKeycode(keyboard, XK_F7);
    tl::IHotKeys& hotKeys = desktop->hotKeys();
    if (hotKeys.registerHotKey(1, std::uint16_t(tl::vk::F1 + 6), tl::hkCtrl | tl::hkShift) !=
        tl::HotKeyResult::Registered) {
        std::fprintf(stderr, "Ctrl+Shift+F7 is taken\n");
        return 2;
    }

    // One press: sends it, pumps until the handler has stamped its time, then releases.
    bool called = false;
    const auto pressOnce = [&]() -> double {
        called = false;
        const Clock::time_point sent = Clock::now();
        for (KeyCode code : {ctrl, shift, f7})
            XTestFakeKeyEvent(keyboard, code, True, CurrentTime);
        XFlush(keyboard);
        while (!called)
            desktop->pumpEvents();
        const double ms = Ms(gStamped - sent);
        for (KeyCode code : {f7, shift, ctrl})
            XTestFakeKeyEvent(keyboard, code, False, CurrentTime);
        XSync(keyboard, False);
        desktop->pumpEvents();
        return ms;
    };

    std::vector<double> toHandler;
    hotKeys.setHandler([&](int) {
        gStamped = Clock::now();
        called = true;
    });
    for (int i = 0; i < presses; ++i)
        toHandler.push_back(pressOnce());

    // The handler starts a macro run as the manager does; its first line stamps the time.
    QTemporaryDir dir;
    const QString script = benchrun::WriteScript(dir, "hotkey.scp", "SOWrite>first line\n");
    std::vector<double> toFirstLine;
    hotKeys.setHandler([&](int) {
        NullUiHost host;
        TfrmLoomScript engine(host, *desktop, {QStringLiteral("hotkey")});
        RegisterAllCommands(engine);
        engine.handlers().add("ConsoleWrite", StampLine);
        engine.RunFile(script);
        called = true;
    });
    for (int i = 0; i < presses; ++i)
        toFirstLine.push_back(pressOnce());

    Report("press to handler:", toHandler);
    Report("press to first macro line:", toFirstLine);
    XCloseDisplay(keyboard);
    return 0;
}
