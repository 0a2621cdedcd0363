// The dispatcher: handler lookup by name, the minimum-parameter check, and the gap of handlers
// that no command family has registered yet.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/support/testengine.h"

namespace {

// Shared record of what Recorder saw. g_calls is reset to 0 before each run that counts, and
// g_lastParams keeps only the last call.
QString g_lastParams;
int g_calls = 0;

// Takes the place of a real command handler, with the same signature. It records the raw parameter
// text and counts its calls.
void Recorder(CommandContext&, const QString& params, tVarArray&) {
    g_lastParams = params;
    ++g_calls;
}

TEST(Dispatch, HandlersAreFoundCaseInsensitivelyWithRawParameters) {
    TestEngine t;
    t.engine.handlers().add("MSMOVEWINDOW", Recorder);  // table name: msMoveWindow
    g_calls = 0;
    t.run("  MoveWindow>a, %x% ,c,d\nMoveWindow>a,b\nMoveWindow>a,b,");
    EXPECT_EQ(g_calls, 2);
    EXPECT_EQ(g_lastParams, "a,b,");
    ASSERT_EQ(t.host.boxes.size(), 1);
    EXPECT_TRUE(t.host.boxes[0].endsWith(
        "Line: 2 - Missing parameters in function call (minimum of 3 expected)"));
}

// Several commands report a missing parameter in their own words, and MouseMoveRel shares
// MouseMove's message. GetWindowPos, with one parameter, falls to the generic minimum check.
TEST(Dispatch, CommandsNamingTheirOwnMissingParameterGetTheLine) {
    TestEngine t;
    t.run(
        "MouseMove>100\nMouseMoveRel>5\nCopyFile>a\nMoveFile>a\nRenameFile>a\n"
        "AddTrayIcon>x,y\nGetWindowPos>w");
    QStringList messages;
    // Each box starts with a header naming the script, so only the text from "Line: " onward is
    // compared.
    for (const QString& box : t.host.boxes)
        messages << box.mid(box.indexOf("Line: "));
    EXPECT_EQ(messages, QStringList({"Line: 1 - Invalid Numeric Value for MouseMove command.",
                                     "Line: 2 - Invalid Numeric Value for MouseMove command.",
                                     "Line: 3 - CopyFile has Missing Parameter.",
                                     "Line: 4 - MoveFile has Missing Parameter.",
                                     "Line: 5 - RenameFile has Missing Parameter.",
                                     "Line: 6 - Missing parameters in AddTrayIcon",
                                     "Line: 7 - Missing parameters in function call (minimum of "
                                     "3 expected)"}));
}

TEST(Dispatch, CommandWithoutHandlerIsReported) {
    ScriptedHost host;
    tl::sim::SimDesktop desktop;
    TfrmLoomScript engine(host, desktop, {"bare"});  // no command family registered
    QTemporaryDir dir;
    QFile f(dir.filePath("x.scp"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("MoveWindow>a,b,c\nSOWrite>x\nLet>a=1");
    f.close();
    engine.RunFile(f.fileName(), "0", "bare");
    EXPECT_EQ(host.boxes, QStringList({"Error in : bare\r\nLine: 1 - Command not available: "
                                       "msMoveWindow",
                                       "Error in : bare\r\nLine: 2 - Command not available: "
                                       "ConsoleWrite"}));
}

// RPL and StringReplace both map to msReplaceString, so one registration serves both lines and
// gives two calls.
TEST(Dispatch, SharedHandlerServesBothCodes) {
    TestEngine t;
    t.engine.handlers().add("msReplaceString", Recorder);
    g_calls = 0;
    t.run("RPL>a,b,c,d\nStringReplace>a,b,c,d");
    EXPECT_EQ(g_calls, 2);
}

// With decryptScript cleared, RunScript stops at opening. There is one box naming the path, no
// output, and result still holds the literal "%MACRO_RESULT%" because the script never ran to set
// it.
TEST(Dispatch, EncryptedScriptWithoutDecryptionCannotBeOpened) {
    TestEngine t;
    t.engine.hooks.decryptScript = nullptr;
    const QString path = t.write("enc.scp", "SOWriteLn>never");
    QString result;
    int line = 0, go = 0;
    QStringList watch;
    t.engine.RunScript("enc", path, result, false, nullptr, nullptr, line, go, watch, 0, 0, "0",
                       QString(), "1", "0", "0");
    ASSERT_EQ(t.host.boxes.size(), 1);
    EXPECT_EQ(t.host.boxes[0], "Error Attempting to open : " + path);
    EXPECT_TRUE(t.host.output.isEmpty());
    EXPECT_EQ(result, "%MACRO_RESULT%");
}

// Runs a script file as the manager would, with its log settings.
void RunLogged(TestEngine& t, const QString& path, const QString& parameters, const QString& log,
               const QString& level, const QString& reset) {
    QString result;
    int line = 0, go = 0;
    QStringList watch;
    // The last five arguments are the parameters, the log path, " ", the log level and the reset
    // flag. line, go and watch are outputs the tests ignore.
    t.engine.RunScript("logged", path, result, false, nullptr, nullptr, line, go, watch, 0, 0,
                       parameters, log, " ", level, reset);
}

// A reset of "1" deletes an existing log before the run. Level "0" means the run writes nothing
// back, so the file stays gone. A log path with a backslash before the name is deleted too. A
// named pipe is not a regular file and must survive the reset.
TEST(RunEntry, LogResetDeletesOnlyAPlainFile) {
    TestEngine t;
    const QString script = t.write("s.scp", "Let>a=1");
    const QString plain = t.write("plain.log", "old");
    RunLogged(t, script, "0", plain, "0", "1");
    EXPECT_FALSE(QFile::exists(plain));
    // Written with "\\" between the folder and the name, as the log writer accepts it.
    const QString backslashed = t.write("back.log", "old");
    RunLogged(t, script, "0", t.dir.path() + "\\back.log", "0", "1");
    EXPECT_FALSE(QFile::exists(backslashed));

    // A pipe (like the null device) given as the log is never deleted.
    const QString pipe = t.dir.filePath("pipe.log");
    // mkfifo returns 0 on success. 0600 gives the owner read and write only.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    RunLogged(t, script, "0", pipe, "0", "1");
    EXPECT_TRUE(QFileInfo(pipe).exists());
}

// A LOGFILE= parameter overrides the log path given by the manager. Each spelling of the null
// device, either case and either slash, must send logging at level 1 nowhere. Neither the given
// file nor any new file in the current folder may appear, which catches a file literally named
// after the backslashed spelling.
TEST(RunEntry, LogfileNullDeviceKeepsTheLevelAndWritesNowhere) {
    TestEngine t;
    const QString script = t.write("s.scp", "Let>a=1");
    const QString given = t.dir.filePath("given.log");
    const QString saved = QDir::currentPath();
    // The temporary folder becomes the current directory so that a relative file created by
    // mistake would show up in the entryList check.
    ASSERT_TRUE(QDir::setCurrent(t.dir.path()));
    // The engine is told after each change of the current directory, and again after it is
    // restored.
    NoteCurrentDirChanged();
    for (const char* name : {"\\DEV\\NUL", "\\dev\\nul", "/dev/null"}) {
        RunLogged(t, script, QStringLiteral("LOGFILE=") + name, given, "1", "0");
        EXPECT_FALSE(QFile::exists(given)) << name;
        EXPECT_EQ(QDir(t.dir.path()).entryList(QDir::Files), QStringList({"s.scp"})) << name;
    }
    QDir::setCurrent(saved);
    NoteCurrentDirChanged();
}

// The handlers of the command table that no command family registers yet. The list only
// shrinks: a family that arrives takes its handlers off it, and a handler that goes missing
// (a family no longer registered, a misspelt table entry) fails here.
TEST(Dispatch, UnregisteredHandlers) {
    // Names appear in the order of their first entry in CommandTable. Because the comparison is
    // exact, both a newly registered handler and a newly missing one fail the test.
    const QStringList expected = {
        "msGetTextAtMain", "msGetTextPos", "msGetTextInRect", "msGWTEx", "msWaitScreenText",
        "GetHandleListIndex", "FTPGetFile",
        "FTPPutFile", "FTPGetDirList", "FTPDelFile", "FTPRemoveDir", "FTPMakeDir",
        "FTPRenameFile", "msPushButton", "msGetCheckBoxVal", "msSetCheckBoxVal",
        "msLoadLibA", "msLoadLibW", "msLoadLibLoader", "msLoadLibFree", "msCryptEx",
        "msGetTreeNode", "msGetListIndex", "msSendMail", "msGetMail", "msGetWebPage",
        "msShowDialog", "msSelectMenu", "msToolbar", "msGetControlText", "msSetControlText",
        "CloseDialog", "msCompareBitmaps", "msFindImgPos", "msWaitScreenImage",
        "msTelnetConnect", "msTelnetClose", "msTelnetSend", "msTelnetWaitFor",
        "SetDialogObjectFont", "SetDialogObjectColor", "SetDialogObjectVisible",
        "SetDialogObjectFocus", "GetDialogObjectProperty", "SetDialogObjectProperty",
        "msDBConnect", "msDBClose", "msDBQuery", "msDBExec", "msXlCreate", "msXLOpen",
        "msXLGetCell", "msXLSetCell", "msXLSave", "msXLQuit", "msXLAddSheet", "msXLDelSheet",
        "msXLDelRow", "msXLDelCol", "msXLRun", "msXLGetSheetDims", "GetDialogResults",
    };
    TestEngine t;
    QStringList missing;
    // Every table entry is walked. A handler name the registry cannot find is collected once, even
    // when several codes share it.
    for (int i = 0; i < kFuncCodeCount; ++i) {
        const QString name = QLatin1String(CommandTable[i].handler);
        if (!t.engine.handlers().find(name) && !missing.contains(name)) missing << name;
    }
    EXPECT_EQ(missing, expected);
}

}  // namespace
