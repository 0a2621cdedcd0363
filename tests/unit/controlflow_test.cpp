// Control-flow failures: each error's text and where the run goes on afterwards.
#include <gtest/gtest.h>

#include <QFile>

#include "tests/support/testengine.h"

namespace {

// One table row: a script, the answers queued for its error boxes, and the output and box messages
// it must produce.
struct FailureCase {
    const char* name;
    const char* script;
    QList<int> answers;  // box answers in order (then OK)
    const char* output;  // what SOWrite printed, "|" for each SOWriteLn
    QStringList errors;  // the messages of the error boxes, in order
};

// Expands the '|' shorthand of FailureCase::output into newlines.
QString Out(const char* s) {
    return QString::fromUtf8(s).replace(u'|', u'\n');
}

TEST(ControlFlowFailures, MessagesAndPositions) {
    const FailureCase cases[] = {
        {"goto missing ends the run",
         "Goto>nowhere\nSOWriteLn>after",
         {},
         "",
         {"Label nowhere Not Found!"}},
        {"leaving a subroutine by Goto warns and jumps",
         "Gosub>s\nSOWriteLn>never\nSRT>s\nGoto>out\nEND>s\nLabel>out\nSOWriteLn>out",
         {},
         "out|",
         {"Branching out of a subroutine is not recommended and may result in memory loss. "
          "Subroutines should be allowed to run to their end."}},
        {"Goto to a label inside the subroutine is quiet",
         "Gosub>s\nSOWriteLn>back\nExit\nSRT>s\nGoto>in\nSOWriteLn>skipped\nLabel>in\nEND>s",
         {},
         "back|",
         {}},
        {"repeat head missing restarts at line 0",
         "SOWriteLn>top\nUntil>x=1",
         {mrOk, mrAbort},
         "top|top|",
         {"Repeat>x Not Found!", "Repeat>x Not Found!"}},
        {"While without EndWhile ends the run",
         "While>1=2\nSOWriteLn>body",
         {},
         "",
         {"While/EndWhile Mismatch"}},
        {"EndWhile without While restarts at line 0",
         "SOWriteLn>top\nEndWhile",
         {mrOk, mrAbort},
         "top|top|",
         {"While/EndWhile Mismatch", "While/EndWhile Mismatch"}},
        {"block If without Endif ends the run",
         "If>1=2\nSOWriteLn>never",
         {},
         "",
         {"Missing ELSE/ENDIF"}},
        {"Else without Endif ends the run",
         "If>1=1\nSOWriteLn>yes\nElse\nSOWriteLn>no",
         {},
         "yes|",
         {"Missing IF/ENDIF"}},
        {"If without operator runs the false branch",
         "If>abc\nSOWriteLn>true branch\nElse\nSOWriteLn>false branch\nEndif",
         {},
         "false branch|",
         {"Missing =,<,> or <> in If Statement."}},
        {"missing subroutine ends the run",
         "Gosub>none\nSOWriteLn>after",
         {},
         "",
         {"Subroutine/Label none Not Found!"}},
        {"If to a missing label calls a missing subroutine",
         "If>1=1,none\nSOWriteLn>after",
         {},
         "",
         {"Subroutine/Label none Not Found!"}},
        {"SRT without END ends the run",
         "SRT>s\nSOWriteLn>body",
         {},
         "",
         {"ENDSUB For Subroutine s Not Found!"}},
        {"Abort stops after the current line",
         "Goto>x\nSOWriteLn>never",
         {mrAbort},
         "",
         {"Label x Not Found!"}},
        {"IGNOREERRORS hides the report; the run still ends",
         "Let>IGNOREERRORS=1\nGoto>none\nSOWriteLn>never",
         {},
         "",
         {}},
        {"missing parameters of ExportData",
         "ExportData>x\nLabelToVar>y\nSOWriteLn>on",
         {},
         "on|",
         {"Missing parameters in function call.", "Missing parameters in function call."}},
    };
    for (const FailureCase& c : cases) {
        // A fresh engine per row keeps variables, output and queued answers from leaking between
        // cases.
        TestEngine t;
        for (int a : c.answers)
            t.host.answers.enqueue(a);
        t.run(QString::fromUtf8(c.script));
        EXPECT_EQ(t.host.output, Out(c.output)) << c.name;
        QStringList messages;
        for (const QString& box : t.host.boxes)
            messages << box.mid(box.indexOf(" - ") + 3);
        EXPECT_EQ(messages, c.errors) << c.name;
    }
}

TEST(ControlFlow, ErrorReportNamesMacroAndLine) {
    TestEngine t;
    t.run("Let>a=1\n\nGoto>none");
    ASSERT_EQ(t.host.boxes.size(), 1);
    EXPECT_EQ(t.host.boxes[0], "Error in : test\r\nLine: 3 - Label none Not Found!");
}

TEST(ControlFlow, ExportDataWritesTheHexBlock) {
    TestEngine t;
    const QString target = t.dir.filePath("out.bin");
    t.run("ExportData>Data," + target + "\n/*\nData:\n48656C\n6C6F21zz00\n*/");
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("Hello!"));
}

TEST(ControlFlow, IncludeExportDataAndMacroAcceptBackslashSeparators) {
    TestEngine t;
    // Turns every forward slash of a path into a backslash, giving the Windows form.
    const auto windows = [](QString path) { return path.replace(u'/', u'\\'); };
    t.write("part.inc", "SOWriteLn>included");
    const QString target = t.dir.filePath("out.bin");
    t.run("Include>" + windows(t.dir.filePath("part.inc")) + "\nExportData>Data," +
          windows(target) + "\n/*\nData:\n4F4B\n*/");
    EXPECT_EQ(t.host.output, "included\n");
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("OK"));

    TestEngine m;
    const QString child = m.write("child.scp", "Let>MACRO_RESULT=got %v%");
    // The /v=1 parameter follows the path directly; MACRO_RESULT set by the child is read by the
    // caller, and the second call, with no /v, leaves %v% unexpanded.
    m.run("Macro>" + windows(child) + "/v=1\nSOWriteLn>%MACRO_RESULT%\nMacro>" + windows(child) +
          "\nSOWriteLn>%MACRO_RESULT%");
    EXPECT_EQ(m.host.output, "got 1\ngot %v%\n");
    EXPECT_TRUE(m.host.boxes.isEmpty()) << qPrintable(m.host.boxes.join("; "));
}

TEST(ControlFlow, MissingMacroByPathIsReportedByItsPath) {
    TestEngine t;
    const QString missing = t.dir.filePath("none.scp");
    t.run("Macro>" + missing + "/v=1\nSOWriteLn>on");
    ASSERT_EQ(t.host.boxes.size(), 1);
    // A missing macro file is named by the full path given to Macro>, and unlike a missing label
    // the run goes on to print 'on'.
    EXPECT_TRUE(t.host.boxes[0].endsWith(" - Macro, " + missing +
                                         ", specified in Macro> command Does Not Exist"))
        << qPrintable(t.host.boxes[0]);
    EXPECT_EQ(t.host.output, "on\n");
}

TEST(ControlFlow, IfFileExistsMatchesWildcardsAsTheFileSystemNamesFiles) {
    TestEngine t;
    t.write("Report.TXT", "x");
    t.write("a[1].txt", "x");
    const QString dir = t.dir.path() + u'/';
    // Matching is case-sensitive and brackets are literal: Report*.TXT and a[1]*.txt match and
    // skip to their labels, while report*.txt fails and falls through to its SOWriteLn.
    t.run("IfFileExists>" + dir +
          "Report*.TXT,a\nSOWriteLn>never: same case\nLabel>a\nIfFileExists>" + dir +
          "report*.txt,b\nSOWriteLn>lower case does not match\nLabel>b\nIfFileExists>" + dir +
          "a[1]*.txt,c\nSOWriteLn>never: bracket\nLabel>c\nSOWriteLn>done");
    EXPECT_EQ(t.host.output, "lower case does not match\ndone\n");
}

TEST(ControlFlow, JumpsStayCorrectAfterIncludeChangesTheLines) {
    TestEngine t;
    t.write("part.inc", "SOWriteLn>inc1\nSOWriteLn>inc2\nSOWriteLn>inc3");
    // Trace: n=1 goes to 'after'; n=2 runs the Include, which replaces one line with three; n=3
    // goes to 'after' again, which must now be found two lines lower; n=4 jumps to done.
    t.run(
        "Let>n=0\nLabel>top\nLet>n=n+1\nIf>n=4,done\nIf>n=2,inc\nGoto>after\n"
        "Label>inc\nInclude>" +
        t.dir.filePath("part.inc") + "\nLabel>after\nSOWriteLn>after %n%\nGoto>top\nLabel>done");
    // The label found before the Include moved two lines down with it.
    EXPECT_EQ(t.host.output, "after 1\ninc1\ninc2\ninc3\nafter 2\nafter 3\n");
}

}  // namespace
