// The debugger protocol: a host drives a run line by line through the debug cells.
#include <gtest/gtest.h>

#include "tests/support/testengine.h"

namespace {

// Runs a script under the debugger; at every stop, onStop decides what the host writes.
struct DebugRun {
    TestEngine t;
    tVarArray vars;
    tImportsArray imports;
    int lineCell = 0, goCell = 1, mode = 1;
    QStringList watch;
    QStringList breakOnValue;
    QList<int> stops;        // line numbers the run stopped at
    QStringList firstWatch;  // the watch list at the first stop
    bool resetCalled = false;
    std::function<void(DebugRun&)> onStop = [](DebugRun& r) { r.goCell = 1; };

    void run(const QString& script, int startLine = 0) {
        vars.emplace_back();
        vars[0].macroName = "debug";
        QString result;
        const QString path = t.write("debug.scp", script);
        t.engine.ExecuteScript(
            "debug", path, result, nullptr, QString(), &breakOnValue, false, imports, vars, false,
            [this](TfrmLoomScript&) { resetCalled = true; },
            [this](TfrmLoomScript&) {
                stops << lineCell;
                if (stops.size() == 1) firstWatch = watch;
                onStop(*this);
            },
            lineCell, goCell, watch, startLine, mode, "0", QString(), " ", "0", "0");
    }
};

TEST(Debugger, SteppingStopsBeforeEveryLine) {
    DebugRun r;
    r.run("Let>a=1\nLet>b=2\n// note\nLet>c=3");
    EXPECT_EQ(r.stops, QList<int>({1, 2, 3, 4}));
    EXPECT_TRUE(r.resetCalled);
}

TEST(Debugger, StartLineSkipsToThatLine) {
    DebugRun r;
    r.run("SOWriteLn>one\nSOWriteLn>two\nSOWriteLn>three", 1);
    EXPECT_EQ(r.stops, QList<int>({2, 3}));
    EXPECT_EQ(r.t.host.output, "two\nthree\n");
}

TEST(Debugger, BreakpointMarkerInAnyCaseStopsAndSwitchesToStepping) {
    DebugRun r;
    r.mode = 2;
    r.run("Let>a=1\nLet>b=2\n  **BreakPoint** here\nLet>c=3\nLet>d=4");
    EXPECT_EQ(r.stops, QList<int>({3, 4, 5}));
    EXPECT_EQ(r.mode, 1);
    ASSERT_GE(r.firstWatch.size(), 2);
    EXPECT_EQ(r.firstWatch[0], "0: B=2");  // most recently set first
    EXPECT_EQ(r.firstWatch[1], "0: A=1");
}

TEST(Debugger, RunningOnAfterABreakpoint) {
    DebugRun r;
    r.mode = 2;
    r.onStop = [](DebugRun& d) {
        d.mode = 2;  // run on to the next breakpoint
        d.goCell = 1;
    };
    r.run("**breakpoint**\nLet>a=1\n**breakpoint**\nLet>b=2");
    EXPECT_EQ(r.stops, QList<int>({1, 3}));
}

TEST(Debugger, BreakOnValueStopsBeforeTheLineWhereItHolds) {
    DebugRun r;
    r.mode = 2;
    r.breakOnValue = {"COUNT=3"};
    r.onStop = [](DebugRun& d) {
        d.mode = 2;
        d.goCell = 1;
        d.breakOnValue.clear();
    };
    r.run("Let>count=0\nLabel>a\nLet>count=count+1\nIf>count<5,a");
    // COUNT becomes 3 on line 3 of the third pass; the next line fetched is line 4.
    EXPECT_EQ(r.stops, QList<int>({4}));
    EXPECT_EQ(r.t.engine.ResolveParam("count", r.vars), "5");
}

TEST(Debugger, StepOverRunsTheSubroutineWithoutStops) {
    DebugRun r;
    r.onStop = [](DebugRun& d) { d.goCell = d.lineCell == 2 ? 3 : 1; };
    r.run("Let>a=1\nGosub>sub\nLet>b=2\nExit\nSRT>sub\nLet>x=1\nLet>y=2\nEND>sub");
    EXPECT_EQ(r.stops, QList<int>({1, 2, 3, 4}));
    EXPECT_EQ(r.t.engine.ResolveParam("y", r.vars), "2");
}

TEST(Debugger, HostStopsTheRun) {
    DebugRun r;
    r.onStop = [](DebugRun& d) {
        if (d.lineCell == 2) {
            d.goCell = 2;
            d.t.engine.StopScript();
        } else {
            d.goCell = 1;
        }
    };
    r.run("SOWriteLn>one\nSOWriteLn>two\nSOWriteLn>three");
    EXPECT_EQ(r.stops, QList<int>({1, 2}));
    EXPECT_EQ(r.t.host.output, "one\n");
}

TEST(Debugger, WatchListShowsTheTopLevelFirst) {
    DebugRun r;
    QStringList atSub;
    r.onStop = [&](DebugRun& d) {
        if (d.lineCell == 7) atSub = d.watch;
        d.goCell = 1;
    };
    r.run("Let>a=1\nLet>LOCALVARS=1\nGosub>s,x\nExit\nSRT>s\n  Let>c=3\nEND>s");
    EXPECT_EQ(atSub.mid(0, 4), QStringList({"1: C=3", "1: S_VAR_1=x", "0: LOCALVARS=1", "0: A=1"}))
        << qPrintable(atSub.join('|'));
}

TEST(Debugger, WatchListMarksValuesItCannotShow) {
    DebugRun r;
    r.onStop = [](DebugRun& d) { d.goCell = 1; };
    r.run("Let>a=1\nLet>z=%NULLCHAR%\nLet>end=1");
    // The watch at the last stop: z holds a NUL character.
    EXPECT_TRUE(r.watch.contains("0: Z=CANNOT DISPLAY IN WATCHLIST"))
        << qPrintable(r.watch.join('|'));
}

}  // namespace
