// Window commands on the simulated desktop: what each writes, changes and reports.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include "engine/numformat.h"
#include "platform/sim/scene.h"
#include "tests/support/testengine.h"

namespace {

using tl::WindowId;

// Top-level windows from the top of the z-order down; "Untitled - Notepad" is the foreground
// window and its edit control has the focus.
const char* const kScene = R"(
window title="Untitled - Notepad" class=Notepad handle=100 pos=10,20 size=640,480 process=/usr/bin/notepad foreground
  window class=Edit handle=101 text="hello" focus
  window title="Status, ready" class=Static handle=102 pos=12,400 size=100,20
window title="Calc, the calculator" class=Calc handle=200 pos=50,60 size=200,300
  window title="7" class=Button handle=201
window title="Hidden" class=Hidden hidden handle=300
window title="Stubborn" noclose handle=400
window class=Untitled handle=500
  window title="Orphan child" handle=501
)";

const QString kKeys =
    QStringLiteral("\r\nAny Subsequent Key Sends In Script May Cause Exceptions.");

// Each Fixture owns a fresh TestEngine whose simulated desktop is loaded from kScene. A scene that
// fails to parse is reported with the parser's message, and the test still goes on.
struct Fixture {
    Fixture() {
        QString error;
        EXPECT_TRUE(tl::sim::ApplyScene(t.desktop, QString::fromUtf8(kScene), &error))
            << error.toStdString();
    }
    // A wait has begun: it set its result variable to TRUE.
    bool waiting(const char* result = "WW_RESULT") {
        // The result variable is only readable inside a run, so with no current run this returns
        // false. For the default name, "%%1%" with arg gives "%WW_RESULT%", which resolves to the
        // variable's value.
        RunState* run = t.engine.currentRun();
        return run &&
               t.engine.ResolveParam(QStringLiteral("%%1%").arg(result), run->vars) == "TRUE";
    }
    // Runs a script; returns its output with the error messages after it, one per line.
    QString run(const QString& script) {
        // The returned text is everything the host has gathered from this engine, not only this
        // script's output. A second run on the same Fixture needs the host output cleared first,
        // as WaitWindowChanged does.
        t.run(script);
        QString out = t.host.output;
        // Each message box is cut to the text after its first " - ", wrapped in brackets, and put
        // on its own line after the output. This is why the missing-window cases expect
        // "\n[Specified Window ...]".
        for (const QString& box : t.host.boxes)
            out += QStringLiteral("\n[") + box.mid(box.indexOf(" - ") + 3) + u']';
        return out;
    }
    TestEngine t;
};

// One table row: a case name for the failure message, a script, and the combined text that
// Fixture::run should return. The output is a QString so that expected texts can be built by
// adding kKeys.
struct CommandCase {
    const char* name;
    const char* script;
    QString output;
};

TEST(WindowCommands, Table) {
    const CommandCase cases[] = {
        {"SetFocus takes commas", "SetFocus>Calc, the calculator\nGAW>t,x,y\nSOWrite>%t%|%x%|%y%",
         "Calc, the calculator|50|60"},
        {"SetFocus missing", "SetFocus>Nope",
         "\n[Specified Window \"Nope\" Not Present." + kKeys + "]"},
        {"SetFocus by handle",
         "Let>WIN_USEHANDLE=1\nSetFocus>200\nLet>WIN_USEHANDLE=0\n"
         "GetActiveWindow>t,x,y,w,h\nSOWrite>%t% %w%x%h%",
         "Calc, the calculator 200x300"},
        {"SetFocus stale handle is silent", "Let>WIN_USEHANDLE=1\nSetFocus>999\nSOWrite>ok", "ok"},
        {"SetFocus shows a hidden window",
         "SetFocus>Hidden\nGetActiveWindow>t,x,y\nGetWindowList>l\nSOWrite>%t%|%l%",
         "Hidden|Hidden\r\nUntitled - Notepad\r\nCalc, the calculator\r\nStubborn\r\n"},
        {"Handles are read in 64 bits and cut to 32",
         "Let>WIN_USEHANDLE=1\nSetFocus>4294967496\nGetWindowNames>4294967496,t,c\n"
         "IfWindowOpen>-4294966996,open\nSOWrite>no\nLabel>open\n"
         "Let>WIN_USEHANDLE=0\nGetActiveWindow>a,x,y\nSOWrite>%a%|%t%|%c%",
         "Calc, the calculator|Calc, the calculator|Calc"},
        {"SetFocus on a child raises its window", "SetFocus>7\nGetActiveWindow>t,x,y\nSOWrite>%t%",
         "Calc, the calculator"},
        {"CloseWindow", "CloseWindow>Calc*\nIfWindowOpen>Calc*,open\nSOWrite>closed\nLabel>open",
         "closed"},
        {"CloseWindow refused",
         "CloseWindow>Stubborn\nIfWindowOpen>Stubborn,open\nSOWrite>closed\n"
         "Label>open\nSOWrite>open",
         "open"},
        {"CloseWindow missing", "CloseWindow>Nope",
         "\n[Specified Window \"Nope\" Not Present." + kKeys + "]"},
        {"WindowAction maximise and restore",
         "WindowAction>1,Calc*\nGetWindowPos>Calc*,x,y\nGetWindowSize>Calc*,w,h\n"
         "SOWrite>%x%,%y% %w%x%h% \nWindowAction>0,Calc*\nGetWindowPos>Calc*,x,y\n"
         "GetWindowSize>Calc*,w,h\nSOWrite>%x%,%y% %w%x%h%",
         "0,0 1024x768 50,60 200x300"},
        {"WindowAction minimise hands the foreground on",
         "WindowAction>2,Untitled*\nGetActiveWindow>t,x,y\nSOWrite>%t%", "Calc, the calculator"},
        {"WindowAction close", "WindowAction>3,Calc*\nGetWindowList>l\nSOWrite>%l%",
         "Untitled - Notepad\r\nStubborn\r\n"},
        {"WindowAction 5 only focuses",
         "WindowAction>5,Stubborn\nGetActiveWindow>t,x,y\nSOWrite>%t%", "Stubborn"},
        {"WindowAction by handle keeps the foreground",
         "Let>WIN_USEHANDLE=1\nWindowAction>2,200\nWindowAction>5,400\nGetActiveWindow>t,x,y\n"
         "SOWrite>%t%",
         "100"},
        {"WindowAction missing", "WindowAction>1,Nope",
         "\n[Specified Window \"Nope\" Not Present." + kKeys + "]"},
        {"MoveWindow keeps the size and raises",
         "MoveWindow>Stubborn,5,-6\nGetWindowPos>Stubborn,x,y\nGetWindowSize>Stubborn,w,h\n"
         "GetWindowList>l\nSOWrite>%x% %y% %w% %h%|%l%",
         "5 -6 100 100|Stubborn\r\nUntitled - Notepad\r\nCalc, the calculator\r\n"},
        {"ResizeWindow keeps the position",
         "ResizeWindow>Calc*,30,40\nGetWindowPos>Calc*,x,y\n"
         "GetWindowSize>Calc*,w,h\nSOWrite>%x% %y% %w% %h%",
         "50 60 30 40"},
        {"Sizes are never negative and edges stay in range",
         "MoveWindow>Stubborn,2147483647,-5\nResizeWindow>Stubborn,-3,7\n"
         "GetWindowPos>Stubborn,x,y\nGetWindowSize>Stubborn,w,h\nSOWrite>%x% %y% %w% %h%",
         "2147483647 -5 0 7"},
        {"Move and resize missing are silent",
         "MoveWindow>Nope,1,1\nResizeWindow>Nope,1,1\nSOWrite>ok", "ok"},
        {"GetWindowHandle",
         "GetWindowHandle>Calc*,h\nGetWindowHandle>Orphan child,c\nSOWrite>%h% %c%", "200 501"},
        {"GetWindowHandle missing keeps the value",
         "Let>h=old\nGetWindowHandle>Nope,h\nSOWrite>%h%", "old"},
        {"GetWindowHandle title ends at a comma",
         "Let>h=old\nGetWindowHandle>Calc, the calculator,h\nSOWrite>%h%", "old"},
        {"GetWindowPos and Size missing", "GetWindowPos>Nope,x,y\nGetWindowSize>Nope,w,h",
         "\n[Specified Window \"Nope\" in GetWindowPos Not Present." + kKeys +
             "]\n[Specified Window \"Nope\" in GetWindowSize Not Present." + kKeys + "]"},
        {"GetWindowPos stale handle", "Let>WIN_USEHANDLE=1\nGetWindowPos>999,x,y\nSOWrite>%x% %y%",
         "0 0"},
        {"GetActiveWindow", "GetActiveWindow>t,x,y,w,h\nSOWrite>%t%|%x%|%y%|%w%|%h%",
         "Untitled - Notepad|10|20|640|480"},
        {"GetActiveWindow keeps the caption of a window typed into",
         "SetFocus>Stubborn\nSend>typed\nGetActiveWindow>t,x,y\nSOWrite>%t%", "Stubborn"},
        {"GetActiveWindow by handle", "Let>WIN_USEHANDLE=1\nGetActiveWindow>t,x,y\nSOWrite>%t%",
         "100"},
        {"GetActiveWindow child form",
         "Let>GAW_TYPE=1\nGetActiveWindow>t,x,y,w,h\n"
         "SOWrite>%t%|%x%|%y%|%w%|%h%",
         "Status, ready|12|400|100|20"},
        {"GAC", "Let>WIN_USEHANDLE=1\nGAC>t,x,y\nSOWrite>%t%|%x%|%y%", "Status, ready|12|400"},
        {"GAC without titled child", "SetFocus>Stubborn\nLet>t=old\nGAC>t,x,y\nSOWrite>[%t%]%x%%y%",
         "[]00"},
        {"GetWindowList", "GetWindowList>l\nSOWrite>%l%",
         "Untitled - Notepad\r\nCalc, the calculator\r\nStubborn\r\n"},
        {"GetWindowList by handle", "Let>WIN_USEHANDLE=1\nGetWindowList>l\nSOWrite>%l%",
         "100\r\n200\r\n400\r\n"},
        {"GetWindowNames",
         "GetWindowNames>200,t,c\nGetWindowNames>999,u,d\nSOWrite>%t%|%c%|%u%|%d%",
         "Calc, the calculator|Calc||"},
        {"FindWindowWithText",
         "FindWindowWithText>READY,0,r\nFindWindowWithText>hello,0,s\n"
         "SOWrite>%r%|%s%",
         "Untitled - Notepad|Untitled - Notepad"},
        {"FindWindowWithText searches class and handle",
         "FindWindowWithText>button,1,r\nFindWindowWithText>:501,0,s\nGetActiveWindow>t,x,y\n"
         "SOWrite>%r%|%s%|%t%",
         "Calc, the calculator|Stubborn|Calc, the calculator"},
        {"FindWindowWithText skips top-level texts",
         "FindWindowWithText>Stubborn,0,r\nLet>WIN_USEHANDLE=1\nFindWindowWithText>Stubborn,0,s\n"
         "FindWindowWithText>7,0,u\nSOWrite>%r%|%s%|%u%",
         "NOT FOUND|0|200"},
        {"GetWindowText", "GetWindowText>Untitled - Notepad,t\nSOWrite>%t%",
         "hello\r\nStatus, ready"},
        {"GetWindowText handle and regex",
         "Let>WIN_USEHANDLE=1\nGetWindowText>200,a\nLet>WIN_USEHANDLE=0\nLet>WIN_REGEX=1\n"
         "GetWindowText>^Calc,b\nSOWrite>%a%|%b%",
         "7|7"},
        {"GetWindowText takes what follows a parent",
         "GetWindowText>Stubborn,a\nGetWindowText>Calc, the calculator,b\nSOWrite>%a%|[%b%]",
         "Orphan child|[%b%]"},
        {"GetFocusedObject",
         "GetFocusedObject>f\nSetFocus>Calc*\nGetFocusedObject>g\nSOWrite>%f% %g%", "101 200"},
        {"IfWindowOpen",
         "IfWindowOpen>Hidden,a\nSOWrite>no\nLabel>a\nLet>WF_TYPE=2\n"
         "IfWindowOpen>Hidden,b\nSOWrite>no\nLabel>b\nLet>WIN_USEHANDLE=1\n"
         "IfWindowOpen>300,c\nSOWrite>no\nLabel>c\nSOWrite>.",
         "no."},
        {"GetWindowProcess",
         "GetWindowProcess>Untitled*,p,n\nGetWindowProcess>Nope,q,m\n"
         "SOWrite>%p%|%n%|%q%|%m%",
         "1000|/usr/bin/notepad|0|"},
        {"GetWindowProcess by handle of a child",
         "Let>WIN_USEHANDLE=1\nGetWindowProcess>102,p,n\nSOWrite>%p%|%n%", "1000|/usr/bin/notepad"},
        {"Waits end at once when settled",
         "WaitWindowOpen>Calc*\nSOWrite>%WW_RESULT%\nWaitWindowClosed>Nope\nSOWrite>%WW_RESULT%",
         "TRUETRUE"},
    };
    // Every case gets its own Fixture and scene, so closing, moving, minimising or refocusing in
    // one case cannot affect the next.
    for (const CommandCase& c : cases) {
        Fixture f;
        EXPECT_EQ(f.run(QString::fromUtf8(c.script)), c.output) << c.name;
    }
}

// The scene sets an 800 by 600 screen. Big starts maximised over its own 10,20 300x200 frame.
// Window 900 is both maximised and minimised.
TEST(WindowCommands, MaximisedSceneWindowsFillTheScreenUntilRestored) {
    TestEngine t;
    QString error;
    ASSERT_TRUE(tl::sim::ApplyScene(
        t.desktop,
        "window title=Big pos=10,20 size=300,200 maximized\n"
        "window title=Icon handle=900 pos=30,40 size=50,60 maximized minimized\n"
        "screen 800 600\n",
        &error))
        << error.toStdString();
    // Expected trace: Big reads 800x600 while maximised. WindowAction 0 restores it to 10,20 at
    // 300x200. With WIN_USEHANDLE=1, 900 is taken as a handle, and restoring the minimised window
    // gives back its maximised 800x600 size.
    t.run(
        "GetWindowSize>Big,w,h\nWindowAction>0,Big\nGetWindowPos>Big,x,y\n"
        "GetWindowSize>Big,v,u\nLet>WIN_USEHANDLE=1\nWindowAction>0,900\n"
        "GetWindowSize>900,a,b\n"
        "SOWrite>%w%x%h% %x%,%y% %v%x%u% %a%x%b%");
    EXPECT_EQ(t.host.output, "800x600 10,20 300x200 800x600");
    // After the restore, window 900 still counts as maximised, not as a normal window.
    EXPECT_TRUE(t.desktop.isMaximized(900));
}

// All four script runs use the same Fixture, so each step starts from the window state the
// previous step left behind.
TEST(WindowCommands, StateChanges) {
    Fixture f;
    f.run("WindowAction>2,Calc*");
    EXPECT_TRUE(f.t.desktop.isMinimized(200));
    // SetFocus on a minimised window both un-minimises it and makes handle 200 the foreground
    // window.
    f.run("SetFocus>Calc*");
    EXPECT_FALSE(f.t.desktop.isMinimized(200));
    EXPECT_EQ(f.t.desktop.foreground(), 200u);
    // Restoring a minimised window gives back its maximised size (by handle: no foreground
    // change, which would restore it first).
    f.run("Let>WIN_USEHANDLE=1\nWindowAction>1,200\nWindowAction>2,200\nWindowAction>0,200");
    EXPECT_TRUE(f.t.desktop.isMaximized(200));
    // A second restore of window 200, now maximised, brings back its frame from the scene.
    f.run("Let>WIN_USEHANDLE=1\nWindowAction>0,200");
    EXPECT_FALSE(f.t.desktop.isMaximized(200));
    // The Rect holds the two corners: pos 50,60 with size 200,300 gives 50,60 to 250,360.
    EXPECT_EQ(f.t.desktop.rect(200), (tl::Rect{50, 60, 250, 360}));
}

// The user acts while the script waits: the host's event processing changes the desktop.
TEST(WindowWaits, WindowOpensAndClosesDuringTheWait) {
    // The same wait script is run with WIN_SLEEP 0 and 1, so both settings must reach the same
    // results.
    for (const char* sleep : {"0", "1"}) {
        Fixture f;
        int passes = 0;
        // Passes are counted only while WW_RESULT reads TRUE. Pass 5 adds window 900, titled "Late
        // arrival", which "late*" matches regardless of letter case. Pass 10 removes Calc (200),
        // and pass 15 removes 900, which the third wait looks for by handle.
        f.t.host.onProcessEvents = [&] {
            if (!f.waiting()) return;
            if (++passes == 5) f.t.desktop.addWindow("Late arrival", "Late", 0, 900);
            if (passes == 10) f.t.desktop.removeWindow(200);
            if (passes == 15) f.t.desktop.removeWindow(900);
        };
        // WW_TIMEOUT=20 only bounds each wait. Every wait must end through the desktop change,
        // with TRUE.
        EXPECT_EQ(
            f.run(QStringLiteral("Let>WIN_SLEEP=%1\nLet>WW_TIMEOUT=20\nWaitWindowOpen>late*\n"
                                 "SOWrite>%WW_RESULT% \nWaitWindowClosed>Calc, the calculator\n"
                                 "SOWrite>%WW_RESULT% \nLet>WIN_USEHANDLE=1\n"
                                 "WaitWindowClosed>900\nSOWrite>%WW_RESULT%")
                      .arg(sleep)),
            "TRUE TRUE TRUE");
        // At least 15 counted passes proves that all three changes were made and seen.
        EXPECT_GE(passes, 15);
    }
}

TEST(WindowWaits, RetitledWindow) {
    Fixture f;
    int passes = 0;
    // The title is changed directly on the window object on the third counted pass, and
    // desktop.changed() is called after the edit. The wait for "Renamed" can only end TRUE through
    // a search made after that.
    f.t.host.onProcessEvents = [&] {
        if (!f.waiting() || ++passes != 3) return;
        f.t.desktop.window(200)->title = QStringLiteral("Renamed");
        f.t.desktop.changed();
    };
    EXPECT_EQ(f.run("WaitWindowOpen>Renamed\nSOWrite>%WW_RESULT%"), "TRUE");
}

TEST(WindowWaits, HandleModeWaitsForTheHandle) {
    Fixture f;
    int passes = 0;
    f.t.host.onProcessEvents = [&] {
        // The late window has an empty title. With WIN_USEHANDLE=1, the parameter 777 is matched
        // against handles, so the title does not matter.
        if (f.waiting() && ++passes == 3) f.t.desktop.addWindow("", "Late", 0, 777);
    };
    EXPECT_EQ(f.run("Let>WIN_USEHANDLE=1\nWaitWindowOpen>777\nSOWrite>%WW_RESULT%"), "TRUE");
}

TEST(WindowWaits, TimeLimit) {
    Fixture f;
    QElapsedTimer clock;
    clock.start();
    // Both waits have a 0.2 second limit. Neither can end early, since "Never" does not appear and
    // Calc* does not close, so both report FALSE.
    EXPECT_EQ(f.run("Let>WW_TIMEOUT=0.2\nWaitWindowOpen>Never\nSOWrite>%WW_RESULT%\n"
                    "WaitWindowClosed>Calc*\nSOWrite>%WW_RESULT%"),
              "FALSEFALSE");
    // Two full limits of 200 ms each give at least 400 ms in total.
    EXPECT_GE(clock.elapsed(), 400);
}

TEST(WindowWaits, TimeLimitReadsTheLocaleSeparator) {
    Fixture f;
    const QChar saved = formatSettings().decimalSeparator;
    // With a comma separator, "0,05" is read as 50 ms. Text that cannot be read as a number means
    // no limit, so a misread value would leave the wait running forever instead of giving FALSE.
    formatSettings().decimalSeparator = u',';
    EXPECT_EQ(f.run("Let>WW_TIMEOUT=0,05\nWaitWindowOpen>Never\nSOWrite>%WW_RESULT%"), "FALSE");
    // The shared format setting is restored here, so later tests see the usual separator again.
    formatSettings().decimalSeparator = saved;
}

TEST(WindowWaits, OneMoreSearchAfterTheDeadline) {
    // The window comes while the time runs out: found, but the result stays FALSE. The hook
    // acts once the wait has begun (WW_RESULT set).
    Fixture f;
    // The hook fires once, on the first pass after the wait has begun. It sleeps 5 ms so the 1 ms
    // limit has passed, then adds window 900, which is matched by the exact title "Late".
    f.t.host.onProcessEvents = [&] {
        if (f.t.desktop.exists(900) || !f.waiting()) return;
        QThread::msleep(5);
        f.t.desktop.addWindow("Late", "Late", 0, 900);
    };
    // The search after the deadline finds the window, but a limit that has run out still leaves
    // WW_RESULT as FALSE.
    EXPECT_EQ(f.run("Let>WW_TIMEOUT=0.001\nWaitWindowOpen>Late\nSOWrite>%WW_RESULT%"), "FALSE");
}

TEST(WindowWaits, StopEndsTheWait) {
    Fixture f;
    int passes = 0;
    f.t.host.onProcessEvents = [&] {
        // This hook does not check for a wait, so stopping takes effect on the third pass of any
        // kind.
        if (++passes == 3) f.t.engine.StopScript();
    };
    // Stopping ends both the wait and the script, so the SOWrite after the wait never runs and the
    // output stays empty.
    EXPECT_EQ(f.run("WaitWindowOpen>Never\nSOWrite>after"), "");
}

TEST(WindowWaits, WaitWindowChanged) {
    Fixture f;
    int passes = 0;
    f.t.host.onProcessEvents = [&] {
        // WaitWindowChanged reports through WWC_RESULT, so the hook checks that name. It moves the
        // foreground to Calc (200) on the third counted pass.
        if (f.waiting("WWC_RESULT") && ++passes == 3) f.t.desktop.setForeground(200);
    };
    EXPECT_EQ(f.run("WaitWindowChanged>\nSOWrite>%WWC_RESULT%"), "TRUE");
    // From here on no hook runs, so nothing changes the foreground during the second wait.
    f.t.host.onProcessEvents = nullptr;
    f.t.host.output.clear();
    QElapsedTimer clock;
    clock.start();
    // With the parameter 1, the wait gives up and reports FALSE. The elapsed check below requires
    // at least 1000 ms before it does.
    EXPECT_EQ(f.run("WaitWindowChanged>1\nSOWrite>%WWC_RESULT%"), "FALSE");
    EXPECT_GE(clock.elapsed(), 1000);
}

// The test runs for WaitReady modes 0 and 1.
TEST(WindowWaits, WaitReadyCountsIdleTicks) {
    // Unit tests have no event loop: the hook plays the idle timer and, once, user input.
    for (const char* mode : {"0", "1"}) {
        // The counts are read while the wait lasts: the end of the run releases the modifier
        // keys, which is input again.
        Fixture f;
        int ticks = 0, inputIdle = 0, paintIdle = 0;
        // Every pass counts as one idle tick. The first pass also reports user input, so the
        // input-idle count has to build up again after it.
        f.t.host.onProcessEvents = [&] {
            ++ticks;
            if (ticks == 1) f.t.engine.AppMessageHandler(TfrmLoomScript::Activity::Input);
            f.t.engine.tmrIdleTimer();
            // Counts are read only while the output is still empty, that is, before "SOWrite>done"
            // writes. Input that arrives after the wait cannot lower the values that were taken.
            if (!f.t.host.output.isEmpty()) return;
            inputIdle = f.t.engine.inputIdleCount();
            paintIdle = f.t.engine.paintIdleCount();
        };
        f.run(QStringLiteral("WaitReady>%1\nSOWrite>done").arg(mode));
        EXPECT_EQ(f.t.host.output, "done");
        // The wait ended only after at least two input-idle ticks had followed the input.
        EXPECT_GE(inputIdle, 2);
        // Only mode 1 is checked for paint idleness, and it needs at least ten ticks.
        if (QString(mode) == "1") {
            EXPECT_GE(paintIdle, 10);
        }
    }
}

}  // namespace
