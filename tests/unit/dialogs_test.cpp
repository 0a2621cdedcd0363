// Message, MessageModal, Input and Ask: what the variables ask of the UI host, and what the
// answers put into the script's variables.
#include <gtest/gtest.h>

#include "engine/datetimefmt.h"
#include "tests/support/testengine.h"

namespace {

using std::nullopt;
using std::optional;

TEST(MessageCommands, VariablesShapeTheWindowRequest) {
    // Each case is the script to run first and the fields expected in the first window request. An
    // optional field is nullopt where the request leaves that value unset.
    struct Case {
        const char* setup;
        optional<int> width, height, left, top;
        bool centreLeft, centreTop, centred, memorised, newWindow, stayOnTop;
    } cases[] = {
        // Defaults: 273 x 200, centred on the 1024 x 768 screen.
        {"", 273, 200, 376, 284, false, false, false, false, false, false},
        {"Let>MSG_YPOS=10", 273, 200, 376, 10, false, false, false, false, false, false},
        // Only the upper-case word centres; other text is an integer, 0 when invalid.
        {"Let>MSG_XPOS=center\nLet>MSG_YPOS=-20", 273, 200, 0, -20, false, false, false, false,
         false, false},
        {"Let>MSG_WIDTH=500\nLet>MSG_HEIGHT=x", 500, nullopt, 262, nullopt, false, true, false,
         false, false, false},
        {"Let>MSG_WIDTH=2000", 2000, 200, -488, 284, false, false, false, false, false, false},
        {"Let>MSG_CENTERED=1\nLet>MSG_XPOS=5\nLet>MSG_YPOS=6", 273, 200, 376, 284, false, false,
         true, false, false, false},
        // A window that may keep its size is centred by the host, which knows the size.
        {"Let>MSG_MEMPOS=1", 273, 200, nullopt, nullopt, true, true, false, true, false, false},
        {"Let>MSG_MEMPOS=1\nLet>MSG_MULTI=1\nLet>MSG_STAYONTOP=1", 273, 200, 376, 284, false, false,
         false, false, true, true},
        {"Let>MSG_MULTI=yes\nLet>MSG_STAYONTOP=2", 273, 200, 376, 284, false, false, false, false,
         false, false},
    };
    // Worked numbers on 1024 x 768: the default 273-wide window gives left (1024 - 273) / 2 =
    // 375.5, expected as 376, and top (768 - 200) / 2 = 284. Width 500 gives 262, and width 2000
    // gives -488. An invalid height leaves height and top unset and sets centreTop instead.
    // MSG_CENTERED=1 ignores the given XPOS and YPOS and sets centred. Flags count only when they
    // are exactly 1, so "yes" and "2" leave them false.
    for (const Case& c : cases) {
        TestEngine t;
        // The screen size is fixed because every expected left and top value in the table is
        // computed from 1024 x 768.
        t.desktop.setScreenSize(1024, 768);
        // MessageModal is appended so that one run also checks that Message asks for a modeless
        // window and MessageModal for a modal one.
        t.run(QString::fromUtf8(c.setup) + QStringLiteral("\nMessage>hi\nMessageModal>ho"));
        // Both commands must reach the host, one request each.
        ASSERT_EQ(t.host.messageWindows.size(), 2) << c.setup;
        const MessageWindowRequest& r = t.host.messageWindows[0];
        EXPECT_EQ(r.width, c.width) << c.setup;
        EXPECT_EQ(r.height, c.height) << c.setup;
        EXPECT_EQ(r.left, c.left) << c.setup;
        EXPECT_EQ(r.top, c.top) << c.setup;
        EXPECT_EQ(r.centreLeft, c.centreLeft) << c.setup;
        EXPECT_EQ(r.centreTop, c.centreTop) << c.setup;
        EXPECT_EQ(r.centred, c.centred) << c.setup;
        EXPECT_EQ(r.memorised, c.memorised) << c.setup;
        EXPECT_EQ(r.newWindow, c.newWindow) << c.setup;
        EXPECT_EQ(r.stayOnTop, c.stayOnTop) << c.setup;
        EXPECT_FALSE(r.modal) << c.setup;
        EXPECT_TRUE(t.host.messageWindows[1].modal) << c.setup;
    }
}

// The locale and the clock are pinned so the date label is predictable. The locale is reset before
// any assertion, so a failing ASSERT cannot return early and leave the C locale set for later
// tests.
TEST(MessageCommands, TextIsResolvedWholeAndStampedWithTheTime) {
    SetDateTimeLocale(QLocale::c());
    TestEngine t;
    const QDateTime now(QDate(2024, 3, 5), QTime(14, 7, 9));
    t.engine.context().setClock([now] { return now; });
    // Both the message text and the value of x contain commas, and the expected text keeps every
    // one of them. The text is taken whole after resolving %x%, not cut at the first comma.
    t.run(QStringLiteral("Let>x=a,b\nMessage>one, %x% two"));
    ResetDateTimeLocale();
    ASSERT_EQ(t.host.messageWindows.size(), 1);
    EXPECT_EQ(t.host.messageWindows[0].text, QStringLiteral("one, a,b two"));
    // With the C locale and the fixed clock, the label reads as month/day/year followed by 24-hour
    // time.
    EXPECT_EQ(t.host.messageWindows[0].dateTimeLabel, QStringLiteral("3/5/2024 14:07:09"));
}

TEST(InputCommand, AnswersAndBoxSettings) {
    using Browse = InputBoxRequest::Browse;
    // Each case is a script ending in Input, the answer the fake host gives, the resulting value
    // of v, and the expected fields of the input-box request.
    struct Case {
        const char* script;
        optional<QString> answer;  // nullopt: Cancel, close box or time-out
        const char* result;
        const char* prompt;
        const char* defaultText;
        bool password;
        Browse browse;
        // INPUT_BROWSE 0 means none, 1 or unset means file, and 2 means folder. An INPUT_TIMEOUT
        // that is non-numeric or negative becomes 0. An empty answer, unlike nullopt, is a real
        // answer that happens to be empty.
        int timeoutMs;
    } cases[] = {
        {"Input>v,Name?", QStringLiteral("Bob"), "Bob", "Name?", "", false, Browse::File, 0},
        // Cancel empties the variable rather than leaving it as it was.
        {"Input>v,Name?", nullopt, "", "Name?", "", false, Browse::File, 0},
        {"Let>p=Who\nLet>d=x,y\nInput>v,%p%?,%d%", QStringLiteral("A, B"), "A, B", "Who?", "x,y",
         false, Browse::File, 0},
        {"Let>INPUT_PASSWORD=1\nLet>INPUT_BROWSE=0\nLet>INPUT_TIMEOUT=2000\nInput>v,P", QString(),
         "", "P", "", true, Browse::None, 2000},
        {"Let>INPUT_BROWSE=2\nLet>INPUT_TIMEOUT=abc\nInput>v,P", QStringLiteral("/tmp"), "/tmp",
         "P", "", false, Browse::Folder, 0},
        {"Let>INPUT_BROWSE=1\nLet>INPUT_TIMEOUT=-5\nInput>v,P", nullopt, "", "P", "", false,
         Browse::File, 0},
    };
    for (const Case& c : cases) {
        TestEngine t;
        // The host hands out queued answers in order. One per case is enough because each script
        // shows exactly one box.
        t.host.inputs.enqueue(c.answer);
        // v is set to "old" first, so an empty result proves that Cancel cleared it. The brackets
        // around %v% make an empty value visible as "[]".
        t.run(QStringLiteral("Let>v=old\n") + QString::fromUtf8(c.script) +
              QStringLiteral("\nSOWrite>[%v%]"));
        EXPECT_EQ(t.host.output, QStringLiteral("[%1]").arg(QString::fromUtf8(c.result)))
            << c.script;
        ASSERT_EQ(t.host.inputRequests.size(), 1) << c.script;
        const InputBoxRequest& r = t.host.inputRequests[0];
        EXPECT_EQ(r.prompt, QString::fromUtf8(c.prompt)) << c.script;
        EXPECT_EQ(r.defaultText, QString::fromUtf8(c.defaultText)) << c.script;
        EXPECT_EQ(r.password, c.password) << c.script;
        EXPECT_EQ(r.browse, c.browse) << c.script;
        EXPECT_EQ(r.timeoutMs, c.timeoutMs) << c.script;
    }
}

TEST(AskCommand, AnswersYesOrNo) {
    // Each case is the button the host reports and the text Ask stores in r. mrYes gives "YES",
    // while both mrNo and mrCancel give "NO".
    const struct {
        int answer;
        const char* result;
    } cases[] = {{mrYes, "YES"}, {mrNo, "NO"}, {mrCancel, "NO"}};
    for (const auto& c : cases) {
        TestEngine t;
        t.host.answers.enqueue(c.answer);
        t.run(QStringLiteral("Let>q=Go on\nAsk>%q%?,r\nSOWrite>%r%"));
        EXPECT_EQ(t.host.output, QString::fromUtf8(c.result));
        // The host records the question with %q% already resolved, so the box text is "Go on?".
        EXPECT_EQ(t.host.boxes, QStringList{QStringLiteral("Go on?")});
    }
}

// ASK_TIMEOUT is counted down by the engine's idle timer while the box is open, 1000 per tick as
// the case comment shows. Only when the countdown is reached does the box close with YES.
// Otherwise the answer is NO. A timeout of 0 or one that is not a number starts no countdown,
// however many ticks arrive.
TEST(AskCommand, TimeOutAnswersYesOnTheIdleTimer) {
    const struct {
        const char* timeout;
        int ticks;
        const char* result;
    } cases[] = {
        {"3000", 4, "YES"},  // 3000, 2000, 1000, 0: the fourth tick closes the box
        {"3000", 3, "NO"},
        {"0", 10, "NO"},
        {"soon", 10, "NO"},
    };
    for (const auto& c : cases) {
        TestEngine t;
        // whileAsked runs while Ask is waiting for the box, so these ticks arrive during the open
        // question, just as the real timer's would.
        t.host.whileAsked = [&] {
            for (int i = 0; i < c.ticks; ++i)
                t.engine.tmrIdleTimer();
        };
        t.run(QStringLiteral("Let>ASK_TIMEOUT=%1\nAsk>Sure,r\nSOWrite>%r%")
                  .arg(QString::fromUtf8(c.timeout)));
        EXPECT_EQ(t.host.output, QString::fromUtf8(c.result)) << c.timeout << " " << c.ticks;
        // The countdown ends with the command: later ticks close nothing.
        t.host.closedWith.reset();
        for (int i = 0; i < 5; ++i)
            t.engine.tmrIdleTimer();
        EXPECT_FALSE(t.host.closedWith.has_value()) << c.timeout;
    }
}

}  // namespace
