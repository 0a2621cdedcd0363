// Scene files of the simulated desktop: what they build and how they report their faults.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/sim/scene.h"
#include "platform/sim/simdesktop.h"
#include "tests/support/qtprint.h"

namespace {

using tl::sim::ApplyScene;
using tl::sim::SimDesktop;

TEST(Scene, BuildsWindowsInOrderWithTheirAttributes) {
    SimDesktop d;
    QString error;
    ASSERT_TRUE(ApplyScene(d, QStringLiteral(R"(# a comment
screen 800 600
window title="Editor \"one\"" class=Main pos=10,20 size=300,200 process=/usr/bin/editor handle=500
  window class=Edit text="line\ttab\u00e9" focus
    window title=Deep
  window title="Second" hidden check=1
window title=Back minimized thread=7 pid=42 noclose
window title="Tool" owner=main-ref maximized
window title="Owner" name=main-ref

pixel 5,6 255
)"),
                           &error))
        << error.toStdString();
    // Top-level order follows the file: Editor, Back, Tool, Owner. Indented lines never appear in
    // this list.
    const QList<tl::WindowId> top = d.topLevelWindows();
    ASSERT_EQ(top.size(), 4);
    EXPECT_EQ(top[0], 500u);
    const tl::sim::SimWindow& editor = *d.window(500);
    EXPECT_EQ(d.title(500), "Editor \"one\"");
    EXPECT_EQ(editor.className, "Main");
    // The rect holds edges, not a size: pos=10,20 with size=300,200 gives right 10+300=310 and
    // bottom 20+200=220.
    EXPECT_EQ(editor.rect, (tl::Rect{10, 20, 310, 220}));
    // Only the direct children Edit and Second count here; Deep sits one level further down, under
    // Edit.
    ASSERT_EQ(editor.children.size(), 2u);
    const tl::sim::SimWindow& edit = *d.window(editor.children[0]);
    EXPECT_EQ(edit.text, QStringLiteral("line\ttab\u00e9"));
    EXPECT_EQ(d.title(edit.children.at(0)), "Deep");
    EXPECT_EQ(d.processId(edit.children.at(0)), editor.pid);  // children share the process
    EXPECT_FALSE(d.isVisible(editor.children[1]));
    // check=1 on the hidden window is kept as its check state, apart from its visibility.
    EXPECT_EQ(d.window(editor.children[1])->checkState, 1);
    // process= registers a process entry whose pid is the same one the Editor window carries.
    EXPECT_EQ(d.processes().list().at(0).fullPath, "/usr/bin/editor");
    EXPECT_EQ(d.processes().list().at(0).pid, editor.pid);

    const tl::sim::SimWindow& back = *d.window(top[1]);
    EXPECT_TRUE(back.minimized);
    EXPECT_EQ(back.thread, 7u);
    EXPECT_EQ(back.pid, 42);
    EXPECT_FALSE(back.acceptsClose);
    // Tool names main-ref before the Owner line declares it, so window names are resolved only
    // after every line has been read.
    EXPECT_TRUE(d.isMaximized(top[2]));
    EXPECT_EQ(d.parent(top[2]), top[3]);  // an owned top-level window reports its owner

    // The first shown, unminimised top-level window is the foreground; focus follows the flag.
    EXPECT_EQ(d.foreground(), 500u);
    EXPECT_EQ(d.focus(), editor.children[0]);
    // The screen line sets the desktop size, and the pixel line sets the single value at 5,6.
    EXPECT_EQ(d.size(), (tl::Point{800, 600}));
    EXPECT_EQ(d.pixel({5, 6}), 255);
}

// A2 drops from eight spaces back to four, so it must attach to A again rather than to A11.
TEST(Scene, ForegroundFlagAndSiblingsAfterDeepNesting) {
    SimDesktop d;
    QString error;
    ASSERT_TRUE(ApplyScene(d,
                           QStringLiteral("window title=A\n"
                                          "    window title=A1\n"
                                          "        window title=A11\n"
                                          "    window title=A2\n"
                                          "window title=B foreground\n"),
                           &error))
        << error.toStdString();
    const tl::WindowId a = d.topLevelWindows().at(0);
    QStringList children;
    for (tl::WindowId c : d.childWindows(a))
        children << d.title(c);
    // A11 is a grandchild of A, so only A1 and A2 appear, in file order.
    EXPECT_EQ(children, QStringList({"A1", "A2"}));
    EXPECT_EQ(d.title(d.foreground()), "B");
    // The foreground flag picks B even though A comes first, and with no focus flag the focus
    // lands on the foreground window.
    EXPECT_EQ(d.focus(), d.foreground());
}

// Each fault stops the load with a single message. All but the owner case carry a line prefix,
// since owner names are resolved only once all lines are read.
TEST(Scene, FaultsNameTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"window title=A\nwindow bogus=1", "line 2: unknown window attribute: bogus"},
        {"door", "line 1: unknown keyword: door"},
        {"  window title=A", "line 1: a top-level window is not indented"},
        {"window title=A\n    window title=B\n  window title=C",
         "line 3: the indentation matches no window above"},
        {"window title=\"open", "line 1: unterminated quoted text"},
        {"window title=\"a\"b", "line 1: a blank must follow a quoted text"},
        {"window pos=1", "line 1: pos needs two numbers: 1"},
        {"window size=a,2", "line 1: size is not a number: a"},
        {"window hidden=1", "line 1: hidden takes no value"},
        {"window title", "line 1: title needs a value"},
        {"window handle=7\nwindow handle=7", "line 2: handle 7 is taken"},
        {"window owner=nobody", "no window is named nobody"},
        {"window title=A\n  window foreground", "line 2: only a top-level window is foreground"},
        {"screen 0 10", "line 1: the screen size must lie between 1 and 8192"},
        {"window title=\"\\u12\"", "line 1: \\u needs four hex digits"},
        {"  screen 10 10", "line 1: only window lines are indented"},
    };
    // Line i+1 is indented by i spaces, so each line nests one level below the one before; 257
    // lines are built and the error names the last of them.
    QString deep;
    for (int i = 0; i <= 256; ++i)
        deep += QString(i, u' ') + QStringLiteral("window\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh desktop per case keeps the windows of one case from taking handles or names in
        // the next.
        SimDesktop d;
        QString error;
        EXPECT_FALSE(ApplyScene(d, QString::fromUtf8(c.text), &error));
        EXPECT_EQ(error, QString::fromUtf8(c.error));
    }
    tl::sim::SimDesktop d;
    QString error;
    EXPECT_FALSE(ApplyScene(d, deep, &error));
    EXPECT_EQ(error, "line 257: windows nest deeper than 256 levels");
}

// The file starts with a UTF-8 byte order mark and ends its lines with CR LF. The title compares
// equal only if both are stripped and the bytes are read as UTF-8.
TEST(Scene, FileWithByteOrderMarkAndCrLf) {
    QTemporaryDir dir;
    const QString path = dir.filePath("s.scene");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xEF\xBB\xBFwindow title=\"Caf\xC3\xA9\"\r\n  window title=Kid\r\n");
    f.close();
    SimDesktop d;
    QString error;
    ASSERT_TRUE(tl::sim::LoadScene(d, path, &error)) << error.toStdString();
    EXPECT_EQ(d.title(d.topLevelWindows().at(0)), QStringLiteral("Caf\u00e9"));
    // A missing file fails the load with an error that starts with a fixed prefix; the rest of the
    // text is not checked.
    EXPECT_FALSE(tl::sim::LoadScene(d, dir.filePath("missing.scene"), &error));
    EXPECT_TRUE(error.startsWith("cannot read scene ")) << error.toStdString();
}

}  // namespace
