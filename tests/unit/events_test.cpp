// Script tray icons and the subroutines bound to their events.
#include <gtest/gtest.h>

#include "tests/support/testengine.h"

namespace {

// Only the first line, whose quoted hint keeps its comma, has the three fields AddTrayIcon needs.
// Four fields, or two fields where the second is quoted and holds a comma, give "Missing
// parameters". An invalid name gets its own message.
TEST(TrayIcons, AddAndDeleteWithTheirMessages) {
    TestEngine t;
    t.run(
        "AddTrayIcon>,tray1,\"Tip, with comma\"\nAddTrayIcon>a,b,c,d\nAddTrayIcon>,1abc,x\n"
        "DelTrayIcon>TRAY1\nAddTrayIcon>x,\"y,z\"\nAddTrayIcon>x,y");
    ASSERT_EQ(t.host.trayIcons.size(), 2);
    ASSERT_EQ(t.host.boxes.size(), 4);
    EXPECT_TRUE(t.host.boxes[0].endsWith("Line: 2 - Missing parameters in AddTrayIcon"));
    EXPECT_TRUE(t.host.boxes[1].endsWith("Line: 3 - '1abc' is not a valid component name"));
    EXPECT_TRUE(t.host.boxes[2].endsWith("Line: 5 - Missing parameters in AddTrayIcon"));
    EXPECT_TRUE(t.host.boxes[3].endsWith("Line: 6 - Missing parameters in AddTrayIcon"));
}

TEST(TrayIcons, IconShowsItsNameHintAndFile) {
    // The first wait of each script looks at the icon while the run still owns it. A name
    // that is no identifier leaves the icon nameless and hidden; "\\" separates folders too.
    const struct {
        const char* line;
        const char* name;
        bool visible;
        const char* hint;
        bool withFile;
    } cases[] = {
        {"AddTrayIcon>,tray1,\"Tip, with comma\"", "tray1", true, "Tip, with comma", false},
        {"AddTrayIcon>,1abc,x", "", false, "x", false},
        {"AddTrayIcon>%ICON%,tray2,h", "tray2", true, "h", true},
    };
    for (const auto& c : cases) {
        TestEngine t;
        const QString icon = t.write("icon.png", "x");
        bool checked = false;
        // The hook runs while the engine processes events during Wait. The checked flag limits the
        // inspection to the first call that sees an icon.
        t.host.onProcessEvents = [&] {
            if (checked || t.host.trayIcons.isEmpty()) return;
            checked = true;
            const SimpleTrayIcon* i = t.host.trayIcons[0];
            EXPECT_EQ(i->name(), c.name) << c.line;
            EXPECT_EQ(i->isVisible(), c.visible) << c.line;
            EXPECT_EQ(i->hint(), c.hint) << c.line;
            EXPECT_EQ(i->iconFile(), c.withFile ? icon : QString()) << c.line;
        };
        // ICON reaches the run with backslashes in place of slashes, yet iconFile() must equal the
        // slash form.
        t.run(QString(c.line) + "\nWait>0.005", "ICON=" + QString(icon).replace('/', '\\'));
        EXPECT_TRUE(checked) << c.line;
    }
}

TEST(EventHandlers, EventRunsTheSubroutineWithItsValues) {
    TestEngine t;
    bool fired = false;
    // The click is fired once, and only after the script has set ready=1, so x already holds 7
    // when Clicked(5,%x%) is evaluated.
    t.host.onProcessEvents = [&] {
        if (fired || t.engine.currentRun() == nullptr) return;
        if (t.host.trayIcons.isEmpty() ||
            t.engine.ResolveParam("ready", t.engine.currentRun()->vars) != "1")
            return;
        fired = true;
        // Going by the expected "10 1", the first of the four values shows up as Clicked_Button
        // and the third as Clicked_X.
        t.host.trayIcons[0]->fire("OnMouseDown", {1, 0, 10, 20});
    };
    // The main script loops on label w until the handler sets fired=1, so "in handler" prints
    // before "done". The handler's values stay readable in the main run afterwards.
    t.run(
        "AddTrayIcon>,tray1,Tip\nAddTrayHandler>tray1,OnMouseDown,Clicked(5,%x%)\n"
        "Let>x=7\nLet>ready=1\nLabel>w\nIf>fired<>1,w\n"
        "SOWriteLn>done %Clicked_var_1% %Clicked_var_2% %Clicked_X% %Clicked_Button%\nExit\n"
        "SRT>Clicked\n  Let>fired=1\n  SOWriteLn>in handler\nEND>Clicked");
    EXPECT_EQ(t.host.output, "in handler\ndone 5 7 10 1\n");
}

TEST(EventHandlers, UnknownEventIsReported) {
    TestEngine t;
    // The third line names no subroutine, which gives a missing parameter message instead of an
    // event error.
    t.run("AddTrayIcon>,tray1,Tip\nAddTrayHandler>tray1,OnNothing,Sub\nAddTrayHandler>tray1,x");
    ASSERT_EQ(t.host.boxes.size(), 2);
    EXPECT_TRUE(t.host.boxes[0].contains("Error creating event: OnNothing. "));
    EXPECT_TRUE(t.host.boxes[1].endsWith("Missing parameters in function call."));
}

TEST(EventHandlers, NestingStopsAtTwentyRuns) {
    TestEngine t;
    int deepest = 0, fired = 0;
    // Each processed event fires another OnClick, up to 40 of them. H spins 30000 iterations, so
    // it is still running when the next click arrives, and handlers run inside each other.
    t.host.onProcessEvents = [&] {
        deepest = std::max(deepest, t.engine.eventHandlerNesting());
        if (t.host.trayIcons.isEmpty() || fired >= 40) return;
        ++fired;
        t.host.trayIcons[0]->fire("OnClick");
    };
    t.run(
        "AddTrayIcon>,tray1,Tip\nAddTrayHandler>tray1,OnClick,H\nLet>k=0\nLabel>w\n"
        "Let>k=k+1\nIf>k<300000,w\nExit\nSRT>H\nLet>j=0\nLabel>spin\nLet>j=j+1\n"
        "If>j<30000,spin\nEND>H");
    EXPECT_EQ(fired, 40) << qPrintable(t.host.boxes.join("|") + t.host.output);
    // The nesting count never passes 21, even though 40 clicks were fired.
    EXPECT_EQ(deepest, 21);
}

}  // namespace
