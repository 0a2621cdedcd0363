// taskloom-console as a process: its exit status, its streams and a clean stop on signals.
#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/support/qtprint.h"

namespace {

// QStringLiteral needs a string literal, so the TASKLOOM_CONSOLE macro must expand to one naming
// the console executable.
const QString kConsole = QStringLiteral(TASKLOOM_CONSOLE);

struct Result {
    int status = -1;
    QString out, err;
};

// Input is written and the write channel closed first, so a script reading standard input sees its
// end; the wait is capped at 20 seconds.
Result RunConsole(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(kConsole, args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(20000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// The QFile closes and flushes when it is destroyed on return, before the caller runs the console
// on the returned path.
QString Write(QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return f.fileName();
}

TEST(Console, ExitStatusAndStreams) {
    QTemporaryDir dir;
    const QString ok = Write(dir, "ok.scp", "SOWrite>out\nGoto>none\n");
    Result r = RunConsole({"--desktop=sim", ok});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "out");
    EXPECT_EQ(r.err, "Error in : " + ok + "\r\nLine: 2 - Label none Not Found!\n");

    r = RunConsole(
        {"--desktop=sim", "--on-error=abort", Write(dir, "a.scp", "Goto>none\nSOWrite>x")});
    // With --on-error=abort the line-1 error exits 1 before SOWrite runs.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");

    // Every start-up failure here exits 2: a missing file, a directory, no script, an unknown
    // desktop and an unknown option.
    EXPECT_EQ(RunConsole({"--desktop=sim", dir.filePath("missing.scp")}).status, 2);
    EXPECT_EQ(RunConsole({"--desktop=sim", dir.path()}).status, 2);
    EXPECT_EQ(RunConsole({"--desktop=sim"}).status, 2);
    EXPECT_EQ(RunConsole({"--desktop=nowhere", ok}).status, 2);
    EXPECT_EQ(RunConsole({"--bogus", ok}).status, 2);
}

TEST(Console, CommandLineValuesAreVariables) {
    QTemporaryDir dir;
    const Result r = RunConsole(
        {"--desktop=sim", Write(dir, "v.scp", "SOWrite>%who% %nobody%"), "/who=Ann", "/nobody"});
    // A bare /nobody defines no variable, so %nobody% stays as written.
    EXPECT_EQ(r.out, "Ann %nobody%");
}

TEST(Console, OddScriptsNeitherCrashNorHang) {
    QTemporaryDir dir;
    QByteArray binary;
    // 37 is odd, so each 256 bytes hold every byte value once, 16 times over.
    for (int i = 0; i < 4096; ++i)
        binary.append(char(i * 37 % 256));
    const QByteArray longLine = "SOWrite>" + QByteArray(1 << 20, 'x');
    // The UTF-16 case needs its explicit length of 15 because of its embedded NULs: a byte-order
    // mark, six two-byte characters and one odd byte.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"empty", ""},
                 {"block", "/*"},
                 {"binary", binary},
                 {"utf16_truncated", QByteArray("\xff\xfeS\0O\0W\0>\0h\0i\0x", 15)},
                 {"long_line", longLine}};
    for (const auto& c : cases) {
        const Result r =
            RunConsole({"--desktop=sim", Write(dir, QString(c.name) + ".scp", c.bytes)});
        EXPECT_EQ(r.status, 0) << c.name << qPrintable(r.err.left(200));
    }
    // Converted without a length, this literal stops at its first NUL, leaving only the mark and
    // 'S' in the file.
    EXPECT_EQ(RunConsole({"--desktop=sim", Write(dir, "u.scp", "\xff\xfeS\0O\0W\0>\0h\0i\0")}).out,
              "");
}

TEST(Console, InterruptStopsTheRunCleanly) {
    QTemporaryDir dir;
    const QString log = dir.filePath("run.log");
    const QString script =
        Write(dir, "forever.scp", "SOWriteLn>started\nLabel>a\nWait>0.01\nGoto>a\n");
    QProcess p;
    p.start(kConsole, {"--desktop=sim", script, "/LOGFILE=" + log});
    ASSERT_TRUE(p.waitForReadyRead(10000));
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(10000));
    // Exit code 1 with a normal exit shows the console caught SIGINT and ended the run itself.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.trimmed().endsWith("Finished Macro : " + script))
        << qPrintable(text.right(200));
}

}  // namespace
