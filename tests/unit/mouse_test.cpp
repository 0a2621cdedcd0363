// Mouse commands on the simulated desktop: pointer moves and their errors, the buttons in
// normal and exchanged order, pointer and caret positions, MouseOver.
#include <gtest/gtest.h>

#include "platform/regstore.h"
#include "platform/sim/scene.h"
#include "tests/support/testengine.h"
#include "tests/unit/inputlog.h"

namespace {

// OK's centre is 60+81/2 = 100 and 90+25/2 = 102 with the half dropped; Cancel's is 160+40, 90+12
// = 200,102. The panel's area, from 40,80 to 440,280, also covers Cancel's centre.
const char* const kScene = R"(
window title="Editor" class=Main handle=100 pos=40,50 size=400,300 foreground
  window class=Panel handle=101 pos=40,80 size=400,200
    window title="  OK  " class=Button handle=102 pos=60,90 size=81,25
  window title="Cancel" class=Button handle=103 pos=160,90 size=80,24
)";

// Each instance is a fresh engine with the scene loaded, so every case starts from the same
// windows.
struct Mouse {
    Mouse() {
        QString error;
        EXPECT_TRUE(tl::sim::ApplyScene(t.desktop, QString::fromUtf8(kScene), &error))
            << error.toStdString();
    }
    // Returns only this run's events. The log length is noted first and the summary starts there,
    // and the final chop drops the kRunEndRelease text the log ends with. What remains are entries
    // such as "@x,y" for moves and "L+" or "L-" for a button.
    QString run(const QString& script) {
        const qsizetype start = t.desktop.inputLog().size();
        t.run(script);
        QString log = ShortInputLog(t.desktop.inputLog(), start);
        log.chop(kRunEndRelease.size());
        return log.trimmed();
    }
    // Keeps the text after the first " - " in each message box and joins several with "|"; no
    // boxes give empty text.
    QString errors() {
        QStringList out;
        for (const QString& box : t.host.boxes)
            out << box.mid(box.indexOf(" - ") + 3);
        return out.join(u'|');
    }
    // Writes SwapMouseButtons under the current user's Control Panel\Mouse key in the default
    // store, the setting the engine reads for button order.
    void setSwap(const tl::reg::RegValue& value) {
        tl::reg::RegStore::Default().writeValue(tl::reg::Root::CurrentUser,
                                                QStringLiteral("Control Panel\\Mouse"),
                                                QStringLiteral("SwapMouseButtons"), value);
    }
    TestEngine t;
};

// Each move logs its target twice. "+7" and a variable are accepted, and MouseMoveRel adds its
// offsets to the starting pointer: 40+10 and 50+10 give 50,60.
TEST(MouseMove, MovesByThenSetsThePointer) {
    const struct {
        const char* script;
        const char* events;
    } cases[] = {
        {"MouseMove>100,200", "@100,200 @100,200"},
        {"Let>x=-5\nMouseMove>%x%,+7", "@-5,7 @-5,7"},
        {"MouseMoveRel>10,10", "@50,60 @50,60"},
    };
    for (const auto& c : cases) {
        Mouse f;
        EXPECT_EQ(f.run(c.script), c.events) << c.script;
        EXPECT_EQ(f.errors(), "") << c.script;
    }
}

// Each text fails the strict integer check: letters, a decimal, an empty field, a third field or a
// value out of range. Nothing is logged, and MouseMoveRel reports with the MouseMove message.
TEST(MouseMove, RejectsWhatIsNotAStrictInteger) {
    // A parameter without a comma is one parameter: the dispatcher reports it as missing one.
    for (const char* params : {"100,abc", "1.5,2", ",5", "5,", "1,2,x", "99999999999,1"}) {
        Mouse f;
        EXPECT_EQ(f.run(QStringLiteral("MouseMove>") + params), "") << params;
        EXPECT_EQ(f.errors(), "Invalid Numeric Value for MouseMove command.") << params;
    }
    Mouse f;
    f.run(QStringLiteral("MouseMoveRel>a,b"));
    EXPECT_EQ(f.errors(), "Invalid Numeric Value for MouseMove command.");
}

// Swapping exchanges left and right only for the click and double-click commands. The middle
// button and the Down/Up commands keep their own button.
TEST(MouseButtons, FollowTheButtonOrder) {
    const struct {
        const char* script;
        const char* normal;
        const char* swapped;
    } cases[] = {
        {"LClick", "L+ L-", "R+ R-"},
        {"RClick", "R+ R-", "L+ L-"},
        {"MClick", "M+ M-", "M+ M-"},
        {"LDblClick", "L+ L- L+ L-", "R+ R- R+ R-"},
        {"RDblClick", "R+ R- R+ R-", "L+ L- L+ L-"},
        {"MDblClick", "M+ M- M+ M-", "M+ M- M+ M-"},
        {"LDown\nLUp", "L+ L-", "L+ L-"},
        {"RDown\nRUp", "R+ R-", "R+ R-"},
        {"MDown\nMUp", "M+ M-", "M+ M-"},
    };
    for (const auto& c : cases) {
        Mouse f;
        EXPECT_EQ(f.run(c.script), c.normal) << c.script;
        // The second run in the same instance reads the new setting.
        f.setSwap(tl::reg::RegValue::String(QStringLiteral("1")));
        EXPECT_EQ(f.run(c.script), c.swapped) << c.script;
    }
}

// Among these texts only "0" keeps the normal order; empty text and "yes" both swap.
TEST(MouseButtons, SwapSettingValues) {
    const struct {
        tl::reg::RegValue value;
        const char* lclick;
    } cases[] = {
        {tl::reg::RegValue::String(QStringLiteral("0")), "L+ L-"},
        {tl::reg::RegValue::String(QString()), "R+ R-"},
        {tl::reg::RegValue::String(QStringLiteral("yes")), "R+ R-"},
        {tl::reg::RegValue::DWord(1), "L+ L-"},  // not text: cannot be read, normal order
    };
    for (const auto& c : cases) {
        Mouse f;
        f.setSwap(c.value);
        EXPECT_EQ(f.run(QStringLiteral("LClick")), c.lclick);
    }
}

// The order is read when a run starts: a change of the setting counts from the next run.
TEST(MouseButtons, OrderHoldsForTheWholeRun) {
    // The script's own registry write reaches the setting that the next run reads.
    Mouse f;
    EXPECT_EQ(
        f.run(QStringLiteral("LClick\nRegistryWriteKey>HKEY_CURRENT_USER,Control Panel\\Mouse,"
                             "SwapMouseButtons,yes\nLClick")),
        "L+ L- L+ L-");
    EXPECT_EQ(f.run(QStringLiteral("LClick")), "R+ R-");
}

// No move is logged before the click; the release happens where the pointer already is.
TEST(MouseButtons, ClickAtThePointerWithoutMoving) {
    Mouse f;
    f.t.desktop.moveTo({7, 8});
    f.run(QStringLiteral("LClick"));
    EXPECT_TRUE(f.t.desktop.inputLog().contains("mouse left up at 7,8"));
}

// The left click on OK at 100,102 raises Editor over Other and focuses OK. The right click adds no
// click, and neither does the left press released at 300,250, so only one counts.
TEST(MouseButtons, PrimaryButtonFocusesAndClicks) {
    Mouse f;
    const tl::WindowId other = f.t.desktop.addWindow("Other", "Other");
    f.t.desktop.setForeground(other);
    f.run(QStringLiteral("MouseMove>100,102\nLClick\nRClick\nLDown\nMouseMove>300,250\nLUp"));
    EXPECT_EQ(f.t.desktop.window(102)->clicks, 1) << "pressed and released on it once";
    EXPECT_EQ(f.t.desktop.foreground(), 100u);
    EXPECT_EQ(f.t.desktop.focus(), 102u);
    EXPECT_EQ(f.t.desktop.windowAt({200, 102}), 101u) << "the panel lies over Cancel";
}

// With third parameter 0 the caret comes in screen coordinates. With 1, also given through a
// variable, it is relative to Editor at 40,50: 100-40 and 120-50 give 60,70. Without a caret both
// values are the text NO_CARET.
TEST(Positions, CursorAndCaret) {
    const struct {
        const char* script;
        std::optional<tl::Point> caret;
        const char* output;
    } cases[] = {
        {"GetCursorPos>x,y\nSOWrite>%x%,%y%", std::nullopt, "3,4"},
        {"GetCaretPos>x,y,0\nSOWrite>%x%,%y%", std::nullopt, "NO_CARET,NO_CARET"},
        {"GetCaretPos>x,y,0\nSOWrite>%x%,%y%", tl::Point{100, 120}, "100,120"},
        {"GetCaretPos>x,y,1\nSOWrite>%x%,%y%", tl::Point{100, 120}, "60,70"},
        {"Let>r=1\nGetCaretPos>x,y,r\nSOWrite>%x%,%y%", tl::Point{100, 120}, "60,70"},
    };
    for (const auto& c : cases) {
        Mouse f;
        f.t.desktop.moveTo({3, 4});
        f.t.desktop.setCaret(c.caret);
        f.t.run(QString::fromUtf8(c.script));
        EXPECT_EQ(f.t.host.output, c.output) << c.script;
    }
}

// The window title may use a * wildcard. Control text is matched without its padding, so putting
// the spaces into the parameter misses. A miss logs nothing and shows no error box.
TEST(MouseOver, PointsAtTheControlCentre) {
    const struct {
        const char* script;
        const char* events;
    } cases[] = {
        {"MouseOver>Editor,OK", "@100,102 @100,102"},  // trimmed text, halves toward zero
        {"MouseOver>Edit*,Cancel", "@200,102 @200,102"},
        {"MouseOver>Editor,  OK  ", ""},
        {"MouseOver>Editor,Nope", ""},
        {"MouseOver>Nope,OK", ""},
    };
    for (const auto& c : cases) {
        Mouse f;
        EXPECT_EQ(f.run(c.script), c.events) << c.script;
        EXPECT_EQ(f.errors(), "") << c.script;
    }
}

}  // namespace
