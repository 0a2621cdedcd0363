// The main window's library commands: records and files change together, linked groups are
// left alone, and the messages say why a command was refused.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "manager/groups.h"
#include "manager/librarycommands.h"
#include "manager/macrolist.h"
#include "tests/support/tempconfig.h"

namespace {

// Makes three group folders and a groups file naming them, with CRLF line ends; group L is marked
// Linked=1.
struct Library : ::testing::Test {
    Library() {
        QDir(dir.path()).mkpath(QStringLiteral("work"));
        QDir(dir.path()).mkpath(QStringLiteral("home"));
        QDir(dir.path()).mkpath(QStringLiteral("linked"));
        QFile ini(dir.filePath(QLatin1String(kGroupsIniName)));
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[W]\r\nName=Work\r\nPath=%1/work\r\n"
                                 "[H]\r\nName=Home\r\nPath=%1/home\r\n"
                                 "[L]\r\nName=Linked\r\nPath=%1/linked\r\nLinked=1\r\n")
                      .arg(dir.path())
                      .toUtf8());
    }
    // A macro is a record line in the list plus an empty .scp file in its group's folder.
    void add(const QString& name, const QString& group, const QString& folder) {
        macros.lines() << DefaultMacroLine(name, group);
        touch(folder + u'/' + name + QStringLiteral(".scp"));
    }
    void touch(const QString& relative) {
        QFile file(dir.filePath(relative));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }
    bool exists(const QString& relative) const { return QFile::exists(dir.filePath(relative)); }
    QStringList names() const {
        QStringList out;
        for (const QString& line : macros.lines())
            out << RecordName(line);
        return out;
    }
    ScopedConfigHome config;
    QTemporaryDir dir;
    MacroList macros;
};

// Names with forbidden characters, and names that match another macro apart from case, are refused
// with the messages shown. A macro may be renamed to its own name in a different case. A real
// rename moves both the .scp and the .bkm file.
TEST_F(Library, RenameChecksTheNameAndMovesTheFiles) {
    add(QStringLiteral("Report"), QStringLiteral("W"), QStringLiteral("work"));
    add(QStringLiteral("Other"), QStringLiteral("W"), QStringLiteral("work"));
    touch(QStringLiteral("work/Report.bkm"));
    struct Case {
        const char* name;
        const char* message;
    };
    const Case refused[] = {
        {"Bad:Name",
         "A macro name cannot contain any of the following characters:\n"
         "\\ / : * ? \" < > |"},
        {"other", "A macro with this name already exists."},
    };
    for (const Case& c : refused) {
        const CommandOutcome outcome =
            RenameMacroCommand(macros, 0, QLatin1String(c.name), dir.path());
        EXPECT_FALSE(outcome.changed) << c.name;
        EXPECT_EQ(outcome.message, QLatin1String(c.message)) << c.name;
    }
    CommandOutcome outcome = RenameMacroCommand(macros, 0, QStringLiteral("REPORT"), dir.path());
    EXPECT_TRUE(outcome.changed);  // only the case changes
    outcome = RenameMacroCommand(macros, 0, QStringLiteral("Summary"), dir.path());
    EXPECT_TRUE(outcome.changed) << outcome.message.toStdString();
    EXPECT_EQ(names(), (QStringList{"Summary", "Other"}));
    EXPECT_TRUE(exists(QStringLiteral("work/Summary.scp")));
    EXPECT_TRUE(exists(QStringLiteral("work/Summary.bkm")));
    EXPECT_FALSE(exists(QStringLiteral("work/REPORT.scp")));
}

// Rename, delete and move all leave a macro in a linked group alone: its record keeps group L and
// its file stays in place.
TEST_F(Library, LinkedGroupsKeepTheirMacros) {
    add(QStringLiteral("Bound"), QStringLiteral("L"), QStringLiteral("linked"));
    EXPECT_FALSE(RenameMacroCommand(macros, 0, QStringLiteral("Free"), dir.path()).changed);
    EXPECT_FALSE(DeleteMacrosCommand(macros, {0}, dir.path()).changed);
    const CommandOutcome move =
        MoveMacrosToGroupCommand(macros, {0}, QStringLiteral("L"), QStringLiteral("W"), dir.path());
    EXPECT_EQ(move.message, "Cannot move linked macros");
    EXPECT_EQ(macros.ReadSchedFields(0).groupId, "L");
    EXPECT_TRUE(exists(QStringLiteral("linked/Bound.scp")));
}

TEST_F(Library, DeleteRemoveAndMoveByDrag) {
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));  // the trash
    add(QStringLiteral("A"), QStringLiteral("W"), QStringLiteral("work"));
    add(QStringLiteral("B"), QStringLiteral("W"), QStringLiteral("work"));
    add(QStringLiteral("C"), QStringLiteral("W"), QStringLiteral("work"));
    add(QStringLiteral("D"), QStringLiteral("W"), QStringLiteral("work"));
    // Indexes may come unordered; both A and C lose their records and their files.
    EXPECT_TRUE(DeleteMacrosCommand(macros, {2, 0}, dir.path()).changed);
    EXPECT_EQ(names(), (QStringList{"B", "D"}));
    EXPECT_FALSE(exists(QStringLiteral("work/A.scp")));
    EXPECT_FALSE(exists(QStringLiteral("work/C.scp")));
    // Removing from the group drops only the record; D's file stays on disk.
    EXPECT_TRUE(RemoveFromGroupCommand(macros, {1}).changed);
    EXPECT_EQ(names(), QStringList{"B"});
    EXPECT_TRUE(exists(QStringLiteral("work/D.scp")));
    const CommandOutcome move =
        MoveMacrosToGroupCommand(macros, {0}, QStringLiteral("W"), QStringLiteral("H"), dir.path());
    EXPECT_TRUE(move.changed) << move.message.toStdString();
    EXPECT_EQ(macros.ReadSchedFields(0).groupId, "H");
    EXPECT_TRUE(exists(QStringLiteral("home/B.scp")));
    EXPECT_FALSE(exists(QStringLiteral("work/B.scp")));
    qunsetenv("XDG_DATA_HOME");
}

// Toggling sets every selected macro to the opposite of the first selected one's state. A is on,
// so {0, 1} turns both off; then B is off, so {1, 0} turns both on.
TEST_F(Library, ScheduleEnabledFollowsTheFirstSelected) {
    add(QStringLiteral("A"), QStringLiteral("W"), QStringLiteral("work"));
    add(QStringLiteral("B"), QStringLiteral("W"), QStringLiteral("work"));
    TSchedFields b = macros.ReadSchedFields(1);
    b.scheduleEnabled = QStringLiteral("0");
    macros.WriteSchedFields(1, b);
    EXPECT_TRUE(ToggleScheduleEnabledCommand(macros, {0, 1}).changed);
    EXPECT_EQ(macros.ReadSchedFields(0).scheduleEnabled, "0");
    EXPECT_EQ(macros.ReadSchedFields(1).scheduleEnabled, "0");
    ToggleScheduleEnabledCommand(macros, {1, 0});
    EXPECT_EQ(macros.ReadSchedFields(0).scheduleEnabled, "1");
}

// Root is added under -1, and the indexes come back in the order of adding, so parent + 1 is C.
// For the parent, which has a child, the last flag chooses between the Macros Exist refusal and
// the subgroup refusal. With both flags false, neither the leaf nor the root is refused.
TEST(GroupDeletion, RefusalsInTheirOrder) {
    GroupTree tree;
    const int root = tree.addChild(-1, QStringLiteral("0"));
    const int parent = tree.addChild(root, QStringLiteral("P"));
    tree.addChild(parent, QStringLiteral("C"));
    EXPECT_TRUE(GroupDeletionRefusal(tree, parent, true, false).startsWith("Macros Exist"));
    EXPECT_TRUE(GroupDeletionRefusal(tree, parent, true, true).startsWith("This group has sub"));
    EXPECT_TRUE(GroupDeletionRefusal(tree, parent + 1, false, false).isEmpty());
    EXPECT_TRUE(GroupDeletionRefusal(tree, root, false, false).isEmpty());
}

}  // namespace
