// Surroundings of the X11 tier: one private Xvfb per test process (never the developer's
// display), an optional window manager, the probe client, programs and console runs on that
// display, and waits on conditions.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/x11/x11desktop.h"

namespace x11test {

// The private display, started on first use (1024x768); empty when Xvfb could not start.
QString Display();
// Our environment with DISPLAY set to the private display.
QProcessEnvironment Environment();
// A backend on the private display; nullptr when it cannot connect.
std::unique_ptr<tl::x11::X11Desktop> OpenDesktop();

// Switches the private display's keyboard layout (setxkbmap: "us", "de", "fr", ...); true when
// it took.
bool SetLayout(const QString& layout);

// Polls the condition every few milliseconds; false when it still fails after the time-out.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

// openbox on the private display, ready once it has announced itself; stopped on destruction.
class WindowManager {
public:
    bool start();
    ~WindowManager();

private:
    QProcess process_;
};

// tl_probe: opens windows on command and reports what happens to them.
class Probe {
public:
    bool start();
    ~Probe();
    // Sends a command; returns its answer ("opened ...", "ok", "error ..."), empty on time-out.
    QString command(const QString& line);
    // Opens a window ("name=N title=..." and so on); returns its id, 0 on failure.
    unsigned long open(const QString& arguments);
    // Waits for an unprompted report ("closed N", "key ..."); true when it came.
    bool waitForReport(const QString& line, int timeoutMs = 10000);
    // The text the input method gave window N ("text" reports, taken in order), once it has
    // the number of characters or the time is up.
    QString text(const QString& window, qsizetype characters, int timeoutMs = 10000);
    qint64 pid() const { return process_.processId(); }

private:
    QString readLine(int timeoutMs);
    QProcess process_;
    QStringList reports_;
};

// A program (xlogo, xmessage, ...) on the private display; ended on destruction.
class App {
public:
    bool start(const QString& program, const QStringList& arguments);
    bool waitForExit(int timeoutMs = 10000);
    qint64 pid() const { return process_.processId(); }
    ~App();

private:
    QProcess process_;
};

struct ConsoleResult {
    int status = -1;
    QString out;
    QString err;
};

// A console run of a script on the private display (--desktop=x11).
class ConsoleRun {
public:
    void start(const QString& script);
    // Waits for a line of standard output that starts with the text; true when it came.
    bool waitForLine(const QString& start, int timeoutMs = 10000);
    ConsoleResult finish(int timeoutMs = 30000);
    ~ConsoleRun();

private:
    QString dir_;
    QProcess process_;
    QString out_;
};

ConsoleResult RunConsole(const QString& script);

// A test on the private display with the probe client and a desktop of its own; the parameter
// tells whether openbox runs.
class DesktopTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_FALSE(Display().isEmpty()) << "Xvfb did not start";
        if (GetParam()) {
            ASSERT_TRUE(wm.start()) << "openbox did not start";
        }
        ASSERT_TRUE(probe.start());
        desktop = OpenDesktop();
        ASSERT_TRUE(desktop);
    }
    // Waits for a condition, handling the events that arrive meanwhile (as a script's event
    // loop does).
    bool until(const std::function<bool()>& condition) {
        return WaitUntil([&] {
            desktop->pumpEvents();
            return condition();
        });
    }

    WindowManager wm;
    Probe probe;
    std::unique_ptr<tl::x11::X11Desktop> desktop;
};

}  // namespace x11test
