// Desktop entries the manager writes (a macro's launcher, the autostart entry), the log
// viewer's argument list and the Exec quoting that keeps odd macro names intact.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "manager/desktopintegration.h"

namespace {

// Each case pairs a raw argument with the exact Exec field text DesktopExecArgument must return.
// Plain words and a path come back unchanged. A space, quote, dollar, backtick, backslash, newline
// or empty text makes it wrap the argument in double quotes. A percent sign is doubled even
// without quotes ("100%" gives "100%%"). Inside the quotes, a quote, dollar or backtick gets two
// backslashes before it and a backslash becomes four. A newline becomes the two characters
// backslash and n.
TEST(DesktopEntries, ExecArgumentsAreQuotedAndEscaped) {
    struct Case {
        QString argument;
        QString exec;
    };
    const Case cases[] = {
        {"Plain", "Plain"},
        {"Two words", "\"Two words\""},
        {"100%", "100%%"},
        {"say \"hi\"", "\"say \\\\\"hi\\\\\"\""},
        {"a$b`c", "\"a\\\\$b\\\\`c\""},
        {"back\\slash", "\"back\\\\\\\\slash\""},
        {"line\nbreak", "\"line\\nbreak\""},
        {"", "\"\""},
        {"/usr/bin/taskloom", "/usr/bin/taskloom"},
    };
    // The argument is streamed after the check so a failure names the case that broke.
    for (const Case& c : cases)
        EXPECT_EQ(DesktopExecArgument(c.argument), c.exec) << c.argument.toStdString();
}

// The entry is written straight into the given folder as "<name>.desktop", keeping the space and
// ampersand in both the file name and the Name line. Exec puts the quoted name after the program.
// Path holds the program's folder, "/opt/taskloom/bin" here, and the file must come out
// executable.
TEST(DesktopEntries, MacroShortcutStartsTheProgramWithTheName) {
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(WriteMacroShortcut(QStringLiteral("Backup & Mail"),
                                   QStringLiteral("/opt/taskloom/bin/taskloom"), dir.path(),
                                   &error))
        << error.toStdString();
    const QString path = dir.filePath(QStringLiteral("Backup & Mail.desktop"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nName=Backup & Mail\n")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("\nExec=/opt/taskloom/bin/taskloom \"Backup & Mail\"\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nPath=/opt/taskloom/bin\n")));
    EXPECT_TRUE(QFileInfo(path).isExecutable());
    // A slash in the macro name makes WriteMacroShortcut return false instead of writing a file.
    EXPECT_FALSE(
        WriteMacroShortcut(QStringLiteral("a/b"), QStringLiteral("/bin/x"), dir.path(), &error));
}

// XDG_CONFIG_HOME points at a temporary folder, so the entry lands in "autostart/taskloom.desktop"
// under it rather than in the user's real configuration. The saved value is put back at the end.
// With both flags true, Exec gets "-HIDE" after the program. Turning autostart off removes the
// entry, and turning it off again still reports success.
TEST(DesktopEntries, AutostartIsWrittenAndRemoved) {
    QTemporaryDir config;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QString error;
    ASSERT_TRUE(SetAutostart(true, true, QStringLiteral("/usr/bin/taskloom"), &error));
    EXPECT_EQ(AutostartEntryPath(), config.filePath(QStringLiteral("autostart/taskloom.desktop")));
    QFile file(AutostartEntryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\nExec=/usr/bin/taskloom -HIDE\n"));
    EXPECT_TRUE(AutostartEnabled());
    ASSERT_TRUE(SetAutostart(false, false, QString(), &error));
    EXPECT_FALSE(AutostartEnabled());
    EXPECT_TRUE(SetAutostart(false, false, QString(), &error));  // already off
    qputenv("XDG_CONFIG_HOME", saved);
}

// The log path holds a space, a semicolon and "rm -rf ~", and every case expects it back unchanged
// as the single last argument, so no shell ever splits or runs it. An empty setting falls back to
// xdg-open. Otherwise the setting is split into a program and its leading arguments, and double
// quotes keep a program path with a space in one piece.
TEST(ExternalPrograms, LogViewerGetsTheLogFileAsOneArgument) {
    struct Case {
        QString setting;
        QString program;
        QStringList arguments;
    };
    const QString log = QStringLiteral("/home/me/my logs/run; rm -rf ~.txt");
    const Case cases[] = {
        {"", "xdg-open", {log}},
        {"kate", "kate", {log}},
        {"gnome-text-editor --new-window", "gnome-text-editor", {"--new-window", log}},
        {"\"/opt/My Viewer/view\" -r", "/opt/My Viewer/view", {"-r", log}},
    };
    for (const Case& c : cases) {
        const ExternalCommand command = LogViewerCommand(c.setting, log);
        EXPECT_EQ(command.program, c.program) << c.setting.toStdString();
        EXPECT_EQ(command.arguments, c.arguments) << c.setting.toStdString();
    }
}

}  // namespace
