// The window search on the simulated desktop: title patterns, window types, hidden exact
// matches, regular expressions, handles of matched titles and the tree listing.
#include <gtest/gtest.h>
#include <unistd.h>

#include "components/windowsearch/windowsearch.h"
#include "platform/sim/scene.h"
#include "tests/support/testengine.h"

namespace {

// Handles are fixed so the cases can name them. Enumeration order: top-level windows from the
// top down, each followed by its descendants depth first.
const char* const kScene = R"(
window title="Untitled - Notepad" class=Notepad handle=100
  window title="Edit area" class=Edit handle=101
    window title="Deep child" class=Static handle=102
  window title="Hidden child" class=Static hidden handle=103
window title="Notepad" class=Notepad hidden handle=200
window title="Notepad" class=Notepad handle=300
window title="Report*2024" class=Doc handle=400
window title="Thumb" class=ThumbnailClass owner=tray handle=500
  window title="Thumb child" handle=501
window class=Shell_TrayWnd name=tray handle=600
  window title="Start" class=Button handle=601
window title="Mixed CASE Title" handle=700
window title="Hidden Top" hidden handle=800
  window title="Child of hidden" handle=801
window title="Café Société" handle=900
window title="Nul\0Cut" handle=1000
window title="Twin" class=First handle=1100
  window title="Twin" class=Inner handle=1101
)";

std::function<void()> g_body;

void RunBody(CommandContext&, const QString&, tVarArray&) {
    g_body();
}

class WindowSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(tl::sim::ApplyScene(t.desktop, QString::fromUtf8(kScene), &error))
            << error.toStdString();
    }
    // Runs the body inside a script run, where searches work (outside one the stop flag is
    // set): SOWrite's handler is replaced by the body.
    void insideRun(std::function<void()> body) {
        g_body = std::move(body);
        t.engine.handlers().add("ConsoleWrite", RunBody);
        t.run(QStringLiteral("SOWrite>x"));
    }
    TestEngine t;
};

struct MatchCase {
    const char* pattern;
    int wfType;
    bool regex;
    bool found;
    const char* matched;  // the matched title when found
    tl::WindowId handle;  // HandleFromTitle of the matched title
};

TEST_F(WindowSearchTest, TitleMatchTable) {
    insideRun([&] {
        const MatchCase cases[] = {
            // The trailing asterisk means "contains", ASCII letters in any case.
            {"notepad*", 1, false, true, "Untitled - Notepad", 100},
            {"mixed case*", 1, false, true, "Mixed CASE Title", 700},
            {"CAFÉ*", 1, false, false, "", 0},  // only ASCII letters change case
            {"Café*", 1, false, true, "Café Société", 900},
            {"*", 1, false, true, "Untitled - Notepad", 100},
            // Without it the title must be equal, case and all.
            {"notepad", 1, false, false, "", 0},
            {"Untitled - Notepa", 1, false, false, "", 0},
            {"", 1, false, false, "", 0},
            // An asterisk that is not last is an ordinary character.
            {"Report*2024", 1, false, true, "Report*2024", 400},
            {"Report*20", 1, false, false, "", 0},
            // The exact lookup finds the first top-level window of that title, here a hidden
            // one: visible-only types then give "not found" though a shown twin exists.
            {"Notepad", 1, false, true, "Notepad", 200},
            {"Notepad", 0, false, true, "Notepad", 200},
            {"Notepad", 2, false, false, "", 0},
            {"Notepad", 3, false, false, "", 0},
            {"Notepad*", 2, false, false, "", 0},
            // Window types: 0 top-level only, 1 all, 2 shown ones, 3 shown descendants only.
            {"Edit area", 0, false, false, "", 0},
            {"Edit area", 1, false, true, "Edit area", 101},
            {"Deep*", 3, false, true, "Deep child", 102},
            {"Hidden child", 1, false, true, "Hidden child", 103},
            {"Hidden child", 2, false, false, "", 0},
            {"Child of hidden", 1, false, true, "Child of hidden", 801},
            {"Child of hidden", 2, false, false, "", 0},
            {"Hidden To*", 1, false, true, "Hidden Top", 800},
            {"Hidden To*", 2, false, false, "", 0},
            {"Mixed CASE*", 3, false, false, "", 0},
            // The exact lookup still sees top-level windows with type 3, but the handle walks
            // as the titles are collected, which skips them: 0.
            {"Mixed CASE Title", 3, false, true, "Mixed CASE Title", 0},
            // Taskbar thumbnails are skipped with their descendants, the tray's children are not.
            {"humb*", 1, false, false, "", 0},
            {"Thumb child", 1, false, false, "", 0},
            {"Start", 1, false, true, "Start", 601},
            // Titles are cut at the first NUL.
            {"Nul", 1, false, true, "Nul", 1000},
            {"Cut*", 1, false, false, "", 0},
            // Handles follow the walk: type 3 passes over the top-level twin to its child.
            {"Twin", 1, false, true, "Twin", 1100},
            {"Twin", 3, false, true, "Twin", 1101},
            // Regular expressions: the first collected title in which the pattern finds a match.
            {"^Note", 1, true, true, "Notepad", 200},
            {"^Note", 2, true, true, "Notepad", 300},
            {"child$", 2, true, true, "Deep child", 102},
            {"(?i)MIXED", 1, true, true, "Mixed CASE Title", 700},
            {"Soci.t.$", 1, true, true, "Café Société", 900},
            {"[unclosed", 1, true, false, "", 0},
            {"^Thumb", 1, true, false, "", 0},
        };
        for (const MatchCase& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.pattern << " WF_TYPE " << c.wfType << (c.regex ? " regex" : ""));
            QString matched;
            const TitleSearch search{c.wfType, c.regex, false};
            EXPECT_EQ(
                MatchWindowTitle(t.engine.context(), QString::fromUtf8(c.pattern), search, matched),
                c.found);
            if (!c.found) continue;
            EXPECT_EQ(matched, QString::fromUtf8(c.matched));
            EXPECT_EQ(HandleFromTitle(t.engine.context(), matched, c.wfType), c.handle);
        }
    });
}

TEST_F(WindowSearchTest, LongTitlesAreCutAt255) {
    insideRun([&] {
        const QString longTitle(300, u'x');
        t.desktop.addWindow(longTitle, QStringLiteral("Long"));
        QString matched;
        EXPECT_FALSE(MatchWindowTitle(t.engine.context(), longTitle, {}, matched));
        EXPECT_TRUE(MatchWindowTitle(t.engine.context(), longTitle.left(255), {}, matched));
        EXPECT_EQ(matched.size(), 255);
    });
}

TEST_F(WindowSearchTest, CollectKeepsOrderAndDuplicates) {
    insideRun([&] {
        EXPECT_EQ(CollectWindowTitles(t.engine.context(), 0),
                  QStringList({"Untitled - Notepad", "Notepad", "Notepad", "Report*2024",
                               "Mixed CASE Title", "Hidden Top", "Café Société", "Nul", "Twin"}));
        EXPECT_EQ(CollectWindowTitles(t.engine.context(), 3),
                  QStringList({"Edit area", "Deep child", "Start", "Twin"}));
    });
}

// The exclusion for the time of one test.
struct ExclusionScope {
    ExclusionScope(CommandContext& e, const OwnWindowExclusion& exclusion) : e(e) {
        OwnWindows(e) = exclusion;
    }
    ~ExclusionScope() { OwnWindows(e) = {}; }
    CommandContext& e;
};

struct ExclusionCase {
    OwnWindowExclusion exclusion;
    const char* pattern;
    tl::WindowId handle;  // of the matched title; 0 when nothing matches
};

TEST_F(WindowSearchTest, RecordedWindowsAreSkippedWhileTheExclusionIsOn) {
    insideRun([&] {
        // A window of this process is found like any other unless it is a recorded one.
        t.desktop.window(100)->pid = getpid();
        const ExclusionCase cases[] = {
            {{}, "Edit area", 101},
            {{false, 100, 0}, "Edit area", 101},
            {{true, 0, 100}, "Edit area", 0},
            {{true, 100, 0}, "Deep*", 0},
            {{true, 100, 0}, "Untitled - Notepad", 0},
            {{true, 100, 0}, "Note*", 200},
            // An excluded window found by the exact lookup leaves the search to the titles.
            {{true, 200, 0}, "Notepad", 300},
        };
        for (const ExclusionCase& c : cases) {
            SCOPED_TRACE(c.pattern);
            ExclusionScope scope(t.engine.context(), c.exclusion);
            QString matched;
            const bool found =
                MatchWindowTitle(t.engine.context(), QString::fromUtf8(c.pattern), {}, matched);
            EXPECT_EQ(found, c.handle != 0);
            if (found) {
                EXPECT_EQ(HandleFromTitle(t.engine.context(), matched, 1), c.handle);
            }
        }
        // The tree listing has no exclusion.
        ExclusionScope scope(t.engine.context(), {true, 100, 0});
        EXPECT_EQ(ListWindowTree(t.engine.context()).front().handle, 100u);
    });
}

TEST_F(WindowSearchTest, TreeListing) {
    insideRun([&] {
        t.desktop.window(101)->text = QStringLiteral("typed");
        t.desktop.window(101)->title.clear();
        std::vector<WindowTreeEntry> tree = ListWindowTree(t.engine.context());
        QStringList lines;
        for (const WindowTreeEntry& e : tree)
            lines << e.line();
        // Hidden windows are listed; the untitled tray's children follow the previous PARENT line.
        EXPECT_EQ(lines.mid(0, 5),
                  QStringList({"PARENT:100 - Notepad \"Untitled - Notepad\"",
                               "CHILD:101 - Edit \"typed\"", "CHILD:102 - Static \"Deep child\"",
                               "CHILD:103 - Static \"Hidden child\"",
                               "PARENT:200 - Notepad \"Notepad\""}));
        EXPECT_TRUE(lines.contains("CHILD:501 -  \"Thumb child\""));
        const qsizetype start = lines.indexOf("CHILD:601 - Button \"Start\"");
        EXPECT_GT(start, 0);
        EXPECT_EQ(lines[start - 1], "CHILD:501 -  \"Thumb child\"");
    });
}

TEST_F(WindowSearchTest, StopFlagEndsTheListing) {
    t.engine.StopScript();
    EXPECT_TRUE(ListWindowTree(t.engine.context()).empty());
}

}  // namespace
