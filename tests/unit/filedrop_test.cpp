// Script files dropped on the window: names from the file name, counters for names in use,
// no script ever overwritten, and files that cannot become macros left out with a reason.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "manager/filedrop.h"
#include "manager/macrolist.h"

namespace {

// Each test gets a temporary folder with "in" for dropped files and "group" as the target folder,
// plus an empty MacroList.
struct Drop : ::testing::Test {
    Drop() {
        QDir(dir.path()).mkpath(QStringLiteral("in"));
        QDir(dir.path()).mkpath(QStringLiteral("group"));
    }
    QString write(const QString& relative, const QByteArray& content) {
        const QString path = dir.filePath(relative);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    QByteArray read(const QString& relative) {
        QFile file(dir.filePath(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QString group() const { return dir.filePath(QStringLiteral("group")); }
    QTemporaryDir dir;
    MacroList macros;
};

// A record named Report and a file Report.scp both exist. The drop, despite its upper-case
// extension, is therefore saved as Report1, and the old file stays untouched.
TEST_F(Drop, NamesGetACounterAndNoScriptIsOverwritten) {
    macros.lines() << DefaultMacroLine(QStringLiteral("Report"), QStringLiteral("g"));
    write(QStringLiteral("group/Report.scp"), "old report");
    const QString dropped = write(QStringLiteral("in/Report.SCP"), "new report");
    const DropOutcome first = DropScriptFiles(macros, {dropped}, QStringLiteral("g"), group());
    EXPECT_EQ(first.added, QStringList{"Report1"});
    EXPECT_EQ(read(QStringLiteral("group/Report.scp")), "old report");
    EXPECT_EQ(read(QStringLiteral("group/Report1.scp")), "new report");
    // Dropping the same file again, with Report1 now taken, yields Report12, and the new record
    // keeps the group id passed in.
    const DropOutcome second = DropScriptFiles(macros, {dropped}, QStringLiteral("g"), group());
    EXPECT_EQ(second.added, QStringList{"Report12"});
    EXPECT_EQ(macros.ReadSchedFields(macros.FindMacro("Report12")).groupId, "g");
    // A stray script of the name (no record) is kept too.
    write(QStringLiteral("group/Stray.scp"), "stray");
    // An empty group id gives a record with no group.
    const DropOutcome third = DropScriptFiles(
        macros, {write(QStringLiteral("in/Stray.scp"), "dropped")}, QString(), group());
    EXPECT_EQ(third.added, QStringList{"Stray1"});
    EXPECT_EQ(read(QStringLiteral("group/Stray.scp")), "stray");
    EXPECT_TRUE(macros.ReadSchedFields(macros.FindMacro("Stray1")).groupId.isEmpty());
}

// A file already in the group folder keeps its name and its bytes.
TEST_F(Drop, TheGroupsOwnFileBecomesItsMacroWithoutACopy) {
    const QString inPlace = write(QStringLiteral("group/Here.scp"), "here");
    const DropOutcome outcome = DropScriptFiles(macros, {inPlace}, QStringLiteral("g"), group());
    EXPECT_EQ(outcome.added, QStringList{"Here"});
    EXPECT_EQ(read(QStringLiteral("group/Here.scp")), "here");
}

// Five files fail. One is the .txt file, which is not a script. The others have a colon, a
// question mark or a tab in the name, or an empty name before ".scp".
TEST_F(Drop, NonScriptsAndImpossibleNamesAreLeftOutWithAReason) {
    const QStringList files = {
        write(QStringLiteral("in/notes.txt"), "x"), write(QStringLiteral("in/a:b.scp"), "x"),
        write(QStringLiteral("in/what?.scp"), "x"), write(QStringLiteral("in/tab\there.scp"), "x"),
        write(QStringLiteral("in/.scp"), "x"),      write(QStringLiteral("in/Fine.scp"), "x"),
    };
    const DropOutcome outcome = DropScriptFiles(macros, files, QStringLiteral("g"), group());
    EXPECT_EQ(outcome.added, QStringList{"Fine"});
    EXPECT_EQ(outcome.messages.size(), 5);
    // The first message is the one for notes.txt.
    EXPECT_TRUE(outcome.messages.first().contains(QStringLiteral("not a script")));
    // Only Fine becomes a record.
    EXPECT_EQ(macros.count(), 1);
}

}  // namespace
