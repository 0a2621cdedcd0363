// Pausing a run from the host, with and without the question that offers to end it.
#include <gtest/gtest.h>

#include <QFile>

#include "tests/support/testengine.h"

namespace {

// The first call to onProcessEvents pauses, and the 50th writes "resumed" and then resumes, so the
// marker's place in the output shows how long "two" waited. Without -PAUSE_OPTIONS no question box
// appears.
TEST(Pause, RunWaitsBeforeTheNextLineUntilResumed) {
    TestEngine t;
    int calls = 0;
    t.host.onProcessEvents = [&] {
        ++calls;
        if (calls == 1) t.engine.setPaused(true);
        if (calls == 50) {
            t.host.output += "resumed\n";
            t.engine.setPaused(false);
        }
    };
    t.run("SOWriteLn>one\nWait>0.005\nSOWriteLn>two");
    // The pause set while the Wait processed messages holds the next line back.
    EXPECT_EQ(t.host.output, "one\nresumed\ntwo\n");
    EXPECT_TRUE(t.host.boxes.isEmpty());
}

// With -PAUSE_OPTIONS a pause asks one question. Yes ends the run before "two"; No lets it go on
// once resumed.
TEST(Pause, PauseOptionsAskWhetherToEnd) {
    const struct {
        int answer;
        const char* output;
    } cases[] = {{mrYes, "one\n"}, {mrNo, "one\ntwo\n"}};
    for (const auto& c : cases) {
        TestEngine t({"taskloom", "-PAUSE_OPTIONS"});
        // The queued answer goes to the pause question, the only box this run shows.
        t.host.answers.enqueue(c.answer);
        int calls = 0;
        t.host.onProcessEvents = [&] {
            if (++calls == 1) t.engine.setPaused(true);
            if (calls == 20) t.engine.setPaused(false);
        };
        const QString log = t.dir.filePath("x.log");
        QString result;
        int line = 0, go = 0;
        QStringList watch;
        // RunScript is called directly so that a log path can be given; the question names that
        // path.
        t.engine.RunScript("p", t.write("p.scp", "SOWriteLn>one\nWait>0.005\nSOWriteLn>two"),
                           result, false, nullptr, nullptr, line, go, watch, 0, 0, "0", log, " ",
                           "0", "0");
        EXPECT_EQ(t.host.output, c.output);
        ASSERT_EQ(t.host.boxes.size(), 1);
        EXPECT_EQ(t.host.boxes[0], "Paused.\r\nLog File: " + log + "\r\nDo you want to terminate?");
    }
}

// Records the kind and buttons of every box besides what ScriptedHost records.
struct KindHost : ScriptedHost {
    int messageBox(const QString& text, MsgKind kind, int buttons) override {
        shapes << std::pair(kind, buttons);
        if (onBox) onBox();
        return ScriptedHost::messageBox(text, kind, buttons);
    }
    QList<std::pair<MsgKind, int>> shapes;
    std::function<void()> onBox;
};

// AddTrayHandler>x raises an error box with OK and Abort, answered with OK. The pause set while
// that box is up makes the run ask whether to end, and Yes ends it before "never". Both boxes are
// of Information kind.
TEST(Boxes, ErrorReportAndPauseQuestionAreInformationBoxes) {
    ScopedConfigHome config;  // first: the run reads no real settings
    KindHost host;
    tl::sim::SimDesktop desktop;
    TfrmLoomScript engine(host, desktop, {"taskloom", "-PAUSE_OPTIONS"});
    RegisterAllCommands(engine);
    host.answers << mrOk << mrYes;
    host.onBox = [&] { engine.setPaused(true); };  // the pause key, pressed during the box
    QTemporaryDir dir;
    QFile script(dir.filePath("b.scp"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("AddTrayHandler>x\nSOWriteLn>never");
    script.close();
    engine.RunFile(script.fileName());
    EXPECT_EQ(host.output, "");
    ASSERT_EQ(host.shapes.size(), 2);
    EXPECT_EQ(host.shapes[0], std::pair(MsgKind::Information, int(mbOK | mbAbort)));
    EXPECT_EQ(host.shapes[1], std::pair(MsgKind::Information, int(mbYes | mbNo)));
}

// Each tick raises the input idle count. A paint activity leaves the input count at 2 and the
// paint count at 0, while input on the desktop sets the input count back to 0.
TEST(IdleTimer, CountsTicksAndAnswersTimedQuestions) {
    TestEngine t;
    t.engine.tmrIdleTimer();
    t.engine.tmrIdleTimer();
    EXPECT_EQ(t.engine.inputIdleCount(), 2);
    t.engine.AppMessageHandler(TfrmLoomScript::Activity::Paint);
    EXPECT_EQ(t.engine.inputIdleCount(), 2);
    EXPECT_EQ(t.engine.paintIdleCount(), 0);
    t.desktop.moveTo({5, 5});  // input on the desktop counts as activity
    EXPECT_EQ(t.engine.inputIdleCount(), 0);

    // The question closes on the tick that finds its time already spent, not on the tick that
    // takes it below zero.
    t.engine.setTimedQuestion(1500);
    t.engine.tmrIdleTimer();  // 1500 -> 500
    t.engine.tmrIdleTimer();  // 500 -> -500
    EXPECT_FALSE(t.host.closedWith.has_value());
    t.engine.tmrIdleTimer();  // time is up: Yes
    EXPECT_EQ(t.host.closedWith, std::optional<int>(mrYes));
}

}  // namespace
