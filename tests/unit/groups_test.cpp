// The group tree file, the group settings file and the first start of a library without groups.
#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "manager/datafolder.h"
#include "manager/groups.h"
#include "manager/macrolist.h"
#include "platform/inifile.h"
#include "tests/support/qtprint.h"

namespace {

// Fixed ids in the braced upper-case form that IsGroupId accepts, so settings files can be written
// before the test runs.
const QString kWork = "{11111111-1111-1111-1111-111111111111}";
const QString kReports = "{22222222-2222-2222-2222-222222222222}";
const QString kHome = "{33333333-3333-3333-3333-333333333333}";

// Raw code units in the machine's byte order and without a byte-order mark, which is the form
// toBytes writes.
QByteArray Utf16(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// The tree as "id/level/parent" per node, in order.
QStringList Shape(const GroupTree& tree) {
    QStringList out;
    for (int i = 0; i < tree.count(); ++i)
        out << QString("%1/%2/%3").arg(tree.id(i)).arg(tree.node(i).level).arg(tree.node(i).parent);
    return out;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // True only when the whole buffer was written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    // A missing file reads as an empty buffer, so comparisons against it fail instead of crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Depth is the count of leading tabs. A line may be at most one level deeper than the line before
// it, and it may climb any number of levels. In case one, after C at level 3 the next line, D,
// goes back to level 1 under the root. E and F then get index 4 (D) as their parent.
TEST(GroupTree, LoadsDepthsByTabs) {
    const struct {
        const char* what;
        QByteArray bytes;
        QStringList shape;
        std::optional<QString> error;
    } cases[] = {
        {"children, siblings and a climb of two levels",
         Utf16("0\r\n\tA\r\n\t\tB\r\n\t\t\tC\r\n\tD\r\n\t\tE\r\n\t\tF\r\n"),
         {"0/0/-1", "A/1/0", "B/2/1", "C/3/2", "D/1/0", "E/2/4", "F/2/4"},
         std::nullopt},
        {"with the byte-order mark",
         QByteArray("\xFF\xFE", 2) + Utf16("0\r\n\tA\r\n"),
         {"0/0/-1", "A/1/0"},
         std::nullopt},
        {"several top nodes, LF line ends, blank lines and no final break",
         Utf16("0\n\tA\n\n  \nX\n\tY"),
         {"0/0/-1", "A/1/0", "X/0/-1", "Y/1/2"},
         std::nullopt},
        {"a first line that is indented becomes a top node",
         Utf16("\t\tA\r\n\tB\r\n"),
         {"A/0/-1", "B/1/0"},
         std::nullopt},
        {"two levels deeper stops the load, leaving what was built",
         Utf16("0\r\n\tA\r\n\t\t\tB\r\n\tC\r\n"),
         {"0/0/-1", "A/1/0"},
         "Invalid level (3) for item \"B\""},
        {"a file saved by hand as 8-bit text",
         QByteArray("0\r\n\tA\r\n"),
         {"0/0/-1", "A/1/0"},
         std::nullopt},
        {"a cut-off last character and a lone surrogate do not stop the load",
         Utf16(QString("0\r\n\tA") + QChar(0xD800) + "\r\n\tB\r\n") + QByteArray("\x41", 1),
         {"0/0/-1", QString("A") + QChar(0xD800) + "/1/0", "B/1/0"},
         std::nullopt},
        {"an empty file", QByteArray(), {}, std::nullopt},
    };
    for (const auto& c : cases) {
        GroupTree tree;
        // A node added before each load shows that fromBytes first clears the tree, even for an
        // empty file or one that fails.
        tree.addChild(-1, "stale");
        const auto error = tree.fromBytes(c.bytes);
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(Shape(tree), c.shape) << c.what;
    }
}

// toBytes writes CRLF line ends and one tab per level, with no byte-order mark.
TEST(GroupTree, WritesUtf16WithoutMarkAndReadsItBack) {
    GroupTree tree;
    const int root = tree.addChild(-1, "0");
    const int work = tree.addChild(root, kWork);
    tree.addChild(root, kHome);
    // A child added to an earlier node goes before the later sibling.
    tree.addChild(work, kReports);
    // In memory the id stays empty (shown as "/1/0"); only the written form uses "0".
    tree.addChild(root, "");  // a node without id is written as "0"
    EXPECT_EQ(Shape(tree),
              QStringList({"0/0/-1", kWork + "/1/0", kReports + "/2/1", kHome + "/1/0", "/1/0"}));
    const QByteArray bytes = tree.toBytes();
    EXPECT_EQ(bytes,
              Utf16("0\r\n\t" + kWork + "\r\n\t\t" + kReports + "\r\n\t" + kHome + "\r\n\t0\r\n"));

    GroupTree back;
    EXPECT_EQ(back.fromBytes(bytes), std::nullopt);
    // Reading the bytes back and writing them again gives the same bytes.
    EXPECT_EQ(back.toBytes(), bytes);

    // Stray mark characters (a second mark, one before the tabs or inside an id) are dropped, so
    // the unmarked file written again reads back the same.
    for (const char16_t mark : {u'\uFEFF', u'\uFFFE'}) {
        GroupTree marked;
        // A mark before the tabs of a line leaves its depth as the tabs give it.
        const QString text = QString(QChar(0xFEFF)) + QChar(mark) + "0\r\n" + QChar(mark) + "\t" +
                             QChar(mark) + kWork + "\r\n";
        EXPECT_EQ(marked.fromBytes(Utf16(text)), std::nullopt);
        EXPECT_EQ(Shape(marked), QStringList({"0/0/-1", kWork + "/1/0"}));
        GroupTree again;
        EXPECT_EQ(again.fromBytes(marked.toBytes()), std::nullopt);
        EXPECT_EQ(Shape(again), Shape(marked));
    }
}

TEST(GroupTree, SaveKeepsBackupAndSkipsAnEmptyTree) {
    QTemporaryDir dir;
    const QString path = dir.filePath(kGroupsTreeName);
    GroupTree empty;
    // Saving an empty tree reports success but writes no file.
    EXPECT_TRUE(empty.save(path));
    EXPECT_FALSE(QFile::exists(path));

    GroupTree tree;
    tree.addChild(-1, "0");
    ASSERT_TRUE(tree.save(path));
    const QByteArray first = ReadFile(path);
    tree.addChild(0, kWork);
    ASSERT_TRUE(tree.save(path));
    // Each save first keeps the previous file next to it as path + ".bak".
    EXPECT_EQ(ReadFile(path + ".bak"), first);
    EXPECT_EQ(ReadFile(path), tree.toBytes());

    // An empty tree never overwrites the groups on disk.
    EXPECT_TRUE(empty.save(path));
    EXPECT_EQ(ReadFile(path), tree.toBytes());

    GroupTree missing;
    missing.addChild(-1, "stale");
    // Loading a missing file returns an error and also empties the tree.
    EXPECT_TRUE(missing.load(dir.filePath("nothing.dat")).has_value());
    EXPECT_EQ(missing.count(), 0);
}

class GroupIni : public ::testing::Test {
protected:
    // The settings file has sections for Work and Reports but none for Home, which is in the tree.
    void SetUp() override {
        ini = dir.filePath(kGroupsIniName);
        ASSERT_TRUE(WriteFile(ini, ("[***SETTINGS***]\r\nVER=12\r\nCurGroup=2\r\n[" + kWork +
                                    "]\r\nName=Work\r\nPath=/srv/projects\r\nLinked=0\r\n[" +
                                    kReports + "]\r\nName=Reports\r\nPath=\r\n")
                                       .toUtf8()));
        const int root = tree.addChild(-1, "0");
        const int work = tree.addChild(root, kWork);
        tree.addChild(work, kReports);
        tree.addChild(root, kHome);
    }
    QTemporaryDir dir;
    QString ini;
    GroupTree tree;
};

TEST_F(GroupIni, NamesAndTheGroupListForDialogs) {
    // The root always has the fixed name "All Macros". A node whose id has no section gets
    // "ERROR", as Home at index 3 does.
    EXPECT_EQ(tree.nodeName(0, ini), "All Macros");
    EXPECT_EQ(tree.nodeName(1, ini), "Work");
    EXPECT_EQ(tree.nodeName(3, ini), "ERROR");
    // The root is left out; each path joins the ancestor names with a backslash.
    EXPECT_EQ(
        tree.groupList(ini),
        QList<GroupListEntry>({{"Work", kWork}, {"Work\\Reports", kReports}, {"ERROR", kHome}}));
}

// A group's folder is its Path key. An empty Path, a missing section, an empty id, a missing file
// or a folder where the file should be all give the data folder.
TEST_F(GroupIni, GroupFolderFallsBackToTheDataFolder) {
    const QString data = "/data";
    const struct {
        const char* what;
        QString id;
        QString expected;
    } cases[] = {
        {"a group with a Path", kWork, "/srv/projects"},
        {"an empty Path", kReports, data},
        {"no section", kHome, data},
        {"no id", "", data},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GroupFolder(ini, c.id, data), c.expected) << c.what;

    // A settings file that cannot be read gives the data folder too.
    EXPECT_EQ(GroupFolder(dir.filePath("none.ini"), kWork, data), data);
    const QString folderInstead = dir.filePath("folder.ini");
    ASSERT_TRUE(QDir().mkdir(folderInstead));
    EXPECT_EQ(GroupFolder(folderInstead, kWork, data), data);
}

TEST(GroupId, NewIdsAreBracedUpperCaseGuids) {
    const QString a = NewGroupId();
    // 38 characters: 32 hex digits, four hyphens and two braces.
    EXPECT_EQ(a.size(), 38);
    EXPECT_TRUE(IsGroupId(a)) << a.toStdString();
    EXPECT_NE(a, NewGroupId());
    const struct {
        QString text;
        bool valid;
    } cases[] = {
        {kWork, true},
        {"{0a1b2c3d-0000-4000-8000-00000000abcd}", false},
        {"0A1B2C3D-0000-4000-8000-00000000ABCD", false},
        {"{0A1B2C3D-0000-4000-8000-00000000ABCG}", false},
        {"0", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsGroupId(c.text), c.valid) << c.text.toStdString();
}

TEST(FirstStart, PutsEveryMacroIntoTheNewGroupGeneral) {
    QTemporaryDir dir;
    const QString data = dir.path();
    MacroList macros;
    macros.lines() = {DefaultMacroLine("One", "old"), "Two:1:07:30", "Three"};
    {
        TSchedFields f = macros.ReadSchedFields(0);
        f.runState = "R";
        macros.WriteSchedFields(0, f);
    }
    GroupTree tree;
    const auto id = CreateFirstGroup(data, tree, macros);
    ASSERT_TRUE(id.has_value());
    EXPECT_TRUE(IsGroupId(*id));
    // The new group is the only child of a new root "0".
    EXPECT_EQ(Shape(tree), QStringList({"0/0/-1", *id + "/1/0"}));

    for (int i = 0; i < macros.count(); ++i) {
        const TSchedFields f = macros.ReadSchedFields(i);
        EXPECT_EQ(f.groupId, *id) << i;
        EXPECT_EQ(f.runState, "I") << i;
    }
    // Fields other than group and run state keep their values, such as the second macro's minute
    // and the third macro's name.
    EXPECT_EQ(macros.ReadSchedFields(1).nextMinute, "30");
    EXPECT_EQ(RecordName(macros.lines().at(2)), "Three");

    const QString ini = data + "/" + kGroupsIniName;
    EXPECT_EQ(tl::ReadIniString(ini, "***SETTINGS***", "VER"), "12");
    // CurGroup is 1, the tree index of the new group.
    EXPECT_EQ(tl::ReadIniString(ini, "***SETTINGS***", "CurGroup"), "1");
    EXPECT_EQ(tl::ReadIniString(ini, *id, "Name"), "General");
    // The new group's Path is the data folder itself.
    EXPECT_EQ(tl::ReadIniString(ini, *id, "Path"), data);
    EXPECT_EQ(ReadFile(data + "/" + kGroupsTreeName), tree.toBytes());
    EXPECT_EQ(tree.nodeName(1, ini), "General");

    // The settings file is replaced keeping the previous one beside it.
    const QByteArray before = ReadFile(ini);
    ASSERT_TRUE(WriteCurGroup(ini, 0));
    // WriteCurGroup keeps the previous settings file beside the new one, under
    // kGroupsBackupSuffix.
    EXPECT_EQ(ReadFile(ini + kGroupsBackupSuffix), before);
    EXPECT_EQ(tl::ReadIniString(ini, "***SETTINGS***", "CurGroup"), "0");
}

TEST(FirstStart, AnUnreadableSettingsFileIsNotReplaced) {
    QTemporaryDir dir;
    // A folder takes the place of the settings file, so it cannot be written.
    ASSERT_TRUE(QDir().mkdir(dir.filePath(kGroupsIniName)));
    MacroList macros;
    macros.lines() = {DefaultMacroLine("One", "old")};
    const QStringList before = macros.lines();
    GroupTree tree;
    // The failure comes before any change: the macros keep their lines and no tree file is
    // written.
    EXPECT_FALSE(CreateFirstGroup(dir.path(), tree, macros).has_value());
    EXPECT_EQ(macros.lines(), before);
    EXPECT_FALSE(QFile::exists(dir.filePath(kGroupsTreeName)));
}

class DataFolder : public ::testing::Test {
protected:
    // Samples holds comdef.ini, a script at the top level and another in a subfolder, so recursive
    // copying can be checked.
    void SetUp() override {
        samples = dir.filePath("Samples");
        documents = dir.filePath("docs");
        ASSERT_TRUE(QDir().mkpath(samples + "/Sub"));
        ASSERT_TRUE(QDir().mkpath(documents));
        ASSERT_TRUE(WriteFile(samples + "/comdef.ini", "[Beep]\r\n"));
        ASSERT_TRUE(WriteFile(samples + "/Hello.scp", "Beep\r\n"));
        ASSERT_TRUE(WriteFile(samples + "/Sub/Deep.scp", "Wait 1\r\n"));
    }
    QTemporaryDir dir;
    QString samples;
    QString documents;
};

TEST_F(DataFolder, AnEmptySettingCreatesTheFolderFromTheSamples) {
    const DataFolderChoice choice = ChooseDataFolder("", documents, samples);
    // An empty setting picks a fixed subfolder of the documents folder, asks for the setting to be
    // stored, and copies the whole samples tree into it.
    EXPECT_EQ(choice.folder, documents + "/Taskloom 12");
    EXPECT_TRUE(choice.writeSetting);
    EXPECT_TRUE(choice.created);
    EXPECT_EQ(ReadFile(choice.folder + "/Hello.scp"), "Beep\r\n");
    EXPECT_EQ(ReadFile(choice.folder + "/Sub/Deep.scp"), "Wait 1\r\n");
    EXPECT_EQ(ReadFile(choice.folder + "/comdef.ini"), "[Beep]\r\n");

    // An existing folder is used as it is: nothing copied again, the user's files kept.
    ASSERT_TRUE(WriteFile(choice.folder + "/Hello.scp", "mine"));
    ASSERT_TRUE(QFile::remove(choice.folder + "/Sub/Deep.scp"));
    // Once the folder exists it is taken as it is: created is false, an edited file keeps its edit
    // and a deleted one is not restored.
    const DataFolderChoice again = ChooseDataFolder("", documents, samples);
    EXPECT_FALSE(again.created);
    EXPECT_EQ(ReadFile(again.folder + "/Hello.scp"), "mine");
    EXPECT_FALSE(QFile::exists(again.folder + "/Sub/Deep.scp"));
}

TEST_F(DataFolder, ASetFolderOnlyGetsAMissingCommandFile) {
    const QString mine = dir.filePath("mine");
    ASSERT_TRUE(QDir().mkpath(mine));
    // A folder that is already set is kept, and the setting is not written again. Of the samples,
    // only comdef.ini is copied, and only when it is missing.
    DataFolderChoice choice = ChooseDataFolder(mine, documents, samples);
    EXPECT_EQ(choice.folder, mine);
    EXPECT_FALSE(choice.writeSetting);
    EXPECT_FALSE(QFile::exists(mine + "/Hello.scp"));
    EXPECT_EQ(ReadFile(mine + "/comdef.ini"), "[Beep]\r\n");

    ASSERT_TRUE(WriteFile(mine + "/comdef.ini", "edited"));
    choice = ChooseDataFolder(mine, documents, samples);
    EXPECT_EQ(ReadFile(mine + "/comdef.ini"), "edited");
}

TEST_F(DataFolder, CopiesRenameOnCollisions) {
    const QString target = dir.filePath("target");
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(WriteFile(target + "/Hello.scp", "old"));
    ASSERT_TRUE(WriteFile(target + "/Hello (2).scp", "older"));
    // When a name is taken, the copy gets the first free " (n)" suffix: Hello.scp and Hello
    // (2).scp already exist, so the sample goes to Hello (3).scp. Existing files stay untouched.
    EXPECT_TRUE(CopyFolderContent(samples, target));
    EXPECT_EQ(ReadFile(target + "/Hello.scp"), "old");
    EXPECT_EQ(ReadFile(target + "/Hello (2).scp"), "older");
    EXPECT_EQ(ReadFile(target + "/Hello (3).scp"), "Beep\r\n");
    EXPECT_EQ(ReadFile(target + "/Sub/Deep.scp"), "Wait 1\r\n");
}

class OldLibrary : public ::testing::Test {
protected:
    // An old library keeps names in place of ids: groups.ini has no VER key, and groups.dat has a
    // byte-order mark and group names as its nodes. macros.dat refers to groups by name in
    // differing case ("work", "A" against Work and a), plus one group, Gone, that does not exist.
    void SetUp() override {
        data = dir.path();
        ASSERT_TRUE(WriteFile(dir.filePath("groups.ini"),
                              "[***SETTINGS***]\r\nCurGroup=2\r\n[Work]\r\nPath=/srv/projects\r\n"
                              "[A]\r\nLinked=0\r\n"));
        ASSERT_TRUE(
            WriteFile(dir.filePath("groups.dat"),
                      QByteArray("\xFF\xFE", 2) + Utf16("All Macros\r\n\tWork\r\n\t\ta\r\n")));
        TSchedFields running = ParseSchedFields(DefaultMacroLine("One", "work"));
        running.runState = "R";
        ASSERT_TRUE(
            WriteFile(dir.filePath("macros.dat"),
                      Utf16(FormatSchedFields(running) + "\r\n" + DefaultMacroLine("Two", "A") +
                            "\r\n" + DefaultMacroLine("Three", "Gone") + "\r\n")));
    }
    QTemporaryDir dir;
    QString data;
};

TEST_F(OldLibrary, IsConvertedToGroupIds) {
    ASSERT_TRUE(MigrateOldLibrary(data));
    const QString ini = dir.filePath(kGroupsIniName);
    GroupTree tree;
    // After conversion the tree loads from the new tree file, with a root "0" and new ids in place
    // of the names.
    ASSERT_EQ(tree.load(dir.filePath(kGroupsTreeName)), std::nullopt);
    ASSERT_EQ(tree.count(), 3);
    const QString work = tree.id(1), a = tree.id(2);
    EXPECT_EQ(Shape(tree), QStringList({"0/0/-1", work + "/1/0", a + "/2/1"}));
    EXPECT_TRUE(IsGroupId(work) && IsGroupId(a));
    EXPECT_EQ(tree.groupList(ini), QList<GroupListEntry>({{"Work", work}, {"Work\\A", a}}));
    // Work keeps its old Path. The section [A] had no Path, so a gets the data folder. VER becomes
    // 12 and CurGroup keeps its old value, 2.
    EXPECT_EQ(GroupFolder(ini, work, data), "/srv/projects");
    EXPECT_EQ(tl::ReadIniString(ini, a, "Path"), data);
    EXPECT_EQ(tl::ReadIniString(ini, "***SETTINGS***", "VER"), "12");
    EXPECT_EQ(tl::ReadIniString(ini, "***SETTINGS***", "CurGroup"), "2");

    MacroList macros;
    ASSERT_TRUE(macros.load(dir.filePath(kMacroFileName)));
    ASSERT_EQ(macros.count(), 3);
    // Macro group names are matched to tree names regardless of case. The running macro is reset
    // to "I".
    EXPECT_EQ(macros.ReadSchedFields(0).groupId, work);
    EXPECT_EQ(macros.ReadSchedFields(0).runState, "I");
    EXPECT_EQ(macros.ReadSchedFields(1).groupId, a);
    // A macro whose group name matches no node keeps its line unchanged.
    EXPECT_EQ(macros.lines().at(2), DefaultMacroLine("Three", "Gone"));

    // Done once: the new settings file stops a second conversion.
    EXPECT_FALSE(MigrateOldLibrary(data));
}

TEST_F(OldLibrary, IsLeftAloneWhenAConditionFails) {
    const struct {
        const char* what;
        std::function<bool(const QDir&)> arrange;
    } cases[] = {
        {"a new settings file exists",
         [](const QDir& d) { return WriteFile(d.filePath("groups12.ini"), "[x]\r\n"); }},
        {"the old settings carry VER",
         [](const QDir& d) {
             return WriteFile(d.filePath("groups.ini"), "[***SETTINGS***]\r\nVER=11\r\n");
         }},
        {"the old macro file is missing",
         [](const QDir& d) { return QFile::remove(d.filePath("macros.dat")); }},
    };
    for (const auto& c : cases) {
        // Each case works on its own copy of the three old files, so one case's change cannot
        // affect the next.
        QTemporaryDir copy;
        for (const char* name : {"groups.ini", "groups.dat", "macros.dat"})
            ASSERT_TRUE(QFile::copy(dir.filePath(name), copy.filePath(name)));
        ASSERT_TRUE(c.arrange(QDir(copy.path()))) << c.what;
        EXPECT_FALSE(MigrateOldLibrary(copy.path())) << c.what;
        // A refused conversion writes neither the new macro file nor the new tree file.
        EXPECT_FALSE(QFile::exists(copy.filePath(kMacroFileName))) << c.what;
        EXPECT_FALSE(QFile::exists(copy.filePath(kGroupsTreeName))) << c.what;
    }
}

}  // namespace
