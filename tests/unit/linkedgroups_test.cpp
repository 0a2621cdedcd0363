// Linked groups, the remembered group selection and the pending auto-logon macro.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "manager/groups.h"
#include "manager/macrolist.h"
#include "platform/inifile.h"
#include "tests/support/qtprint.h"

namespace {

// Group ids serve both as section names in the groups file and as the group field of macro
// records, so a record belongs to the group whose section carries the same id.
const QString kWork = "{11111111-1111-1111-1111-111111111111}";
const QString kReports = "{22222222-2222-2222-2222-222222222222}";

// Creates an empty file, or truncates an existing one, and returns false when it cannot be opened
// for writing; SetUp turns that into a fatal assertion naming the file.
bool Touch(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

// Maps record indexes, in the order ShowGroupRecords returns them, to the names read from those
// records, so expectations can be written as names instead of indexes.
QStringList Names(const MacroList& macros, const QList<int>& indexes) {
    QStringList out;
    for (int i : indexes)
        out << macros.ReadSchedFields(i).name;
    return out;
}

// A library with the group Work (folder "work") and Reports (folder "reports"). Work holds
// "kept" (its script exists) and "gone" (its script was removed); Reports holds "shared".
class LinkedGroup : public ::testing::Test {
protected:
    // work/sub.scp is a folder whose name ends like a script, and the touched files cover a script
    // with a record (kept), one without (new), one already recorded in Reports (shared), a
    // non-script, an upper-case extension, names with characters a macro name cannot carry, and an
    // extension with no name before it. The first test shows that only new gains a record.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath("work/sub.scp");
        QDir(dir_.path()).mkpath("reports");
        ini_ = dir_.filePath("groups12.ini");
        // Records start as kept, gone, shared at indexes 0, 1 and 2; the expectations below rely
        // on this order and on added records being appended after them.
        macros_.lines() << DefaultMacroLine("kept", kWork) << DefaultMacroLine("gone", kWork)
                        << DefaultMacroLine("shared", kReports);
        for (const char* file : {"kept.scp", "new.scp", "shared.scp", "notes.txt", "upper.SCP",
                                 "bad:name.scp", "tab\tname.scp", "ask?.scp", ".scp"})
            ASSERT_TRUE(Touch(work(file))) << file;
    }

    // Only Work gets a Linked value, taken verbatim from the argument; Reports has no Linked key,
    // which reads as unlinked. Both paths point into the temporary folder, so a linked listing
    // sees the files SetUp created.
    void writeGroups(const QString& linked) {
        tl::IniDocument ini;
        ini.setValue(kWork, "Name", "Work");
        ini.setValue(kWork, "Path", dir_.filePath("work"));
        ini.setValue(kWork, "Linked", linked);
        ini.setValue(kReports, "Name", "Reports");
        ini.setValue(kReports, "Path", dir_.filePath("reports"));
        ASSERT_TRUE(ini.save(ini_));
    }

    // Full path of a file inside the Work group's folder.
    QString work(const QString& file) const { return dir_.filePath("work/" + file); }

    QTemporaryDir dir_;
    QString ini_;
    MacroList macros_;
};

TEST_F(LinkedGroup, AddsScriptsWithoutRecordsAndHidesRecordsWithoutScripts) {
    writeGroups("1");
    ASSERT_TRUE(IsLinkedGroup(ini_, kWork));

    const QList<int> shown = ShowGroupRecords(macros_, ini_, kWork, dir_.path());
    // Only "new" is added: "shared" has a record already (in another group), the other files
    // are no scripts or have names a macro cannot carry.
    EXPECT_EQ(Names(macros_, shown), (QStringList{"kept", "new"}));
    // The count goes from 3 to 4: the one new record is appended at index 3 as a default line with
    // the Work id, and gone's record stays in the list though it is not shown.
    ASSERT_EQ(macros_.count(), 4);
    EXPECT_EQ(macros_.lines().at(3), DefaultMacroLine("new", kWork));
    EXPECT_EQ(macros_.ReadSchedFields(3).groupId, kWork);

    // Showing again adds nothing; a script removed meanwhile hides its record, which stays.
    ASSERT_TRUE(QFile::remove(work("kept.scp")));
    EXPECT_EQ(Names(macros_, ShowGroupRecords(macros_, ini_, kWork, dir_.path())),
              (QStringList{"new"}));
    EXPECT_EQ(macros_.count(), 4);
    EXPECT_EQ(macros_.FindMacro("kept"), 0);
}

// With Linked set to 0, no record is added and records are shown whether or not their scripts
// exist; kAllMacrosGroup lists every record of every group in list order. The count staying at 3
// shows neither call added records.
TEST_F(LinkedGroup, UnlinkedGroupAndRootShowTheirRecordsAsTheyAre) {
    writeGroups("0");
    EXPECT_FALSE(IsLinkedGroup(ini_, kWork));
    EXPECT_EQ(Names(macros_, ShowGroupRecords(macros_, ini_, kWork, dir_.path())),
              (QStringList{"kept", "gone"}));
    EXPECT_EQ(Names(macros_, ShowGroupRecords(macros_, ini_, kAllMacrosGroup, dir_.path())),
              (QStringList{"kept", "gone", "shared"}));
    EXPECT_EQ(macros_.count(), 3);
}

// Only a value that is 1 after trimming spaces counts as linked; other numbers, words, an empty
// value, a missing key, a missing file and an empty group id all read as unlinked.
TEST(LinkedGroupQuery, LinkedFlagValues) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("groups12.ini");
    const struct {
        const char* value;  // nullptr: no Linked key
        bool linked;
    } cases[] = {{"1", true},    {" 1 ", true}, {"0", false},    {"2", false},
                 {"yes", false}, {"", false},   {nullptr, false}};
    // The same file is rewritten for every case, so no case inherits a key from the one before.
    for (const auto& c : cases) {
        tl::IniDocument doc;
        doc.setValue(kWork, "Name", "Work");
        if (c.value) doc.setValue(kWork, "Linked", c.value);
        ASSERT_TRUE(doc.save(ini));
        EXPECT_EQ(IsLinkedGroup(ini, kWork), c.linked) << (c.value ? c.value : "(missing)");
    }
    EXPECT_FALSE(IsLinkedGroup(dir.filePath("none.ini"), kWork));
    EXPECT_FALSE(IsLinkedGroup(ini, ""));
}

// Names are rejected when empty or when they hold a backslash, a slash, any of the other
// characters shown, a tab or the DEL character; spaces, dots, hyphens, underscores and non-ASCII
// letters are accepted.
TEST(LinkedGroupQuery, MacroFileNames) {
    const struct {
        QString name;
        bool valid;
    } cases[] = {
        {"Backup nightly", true},
        {"Ünïcode-name_1.v2", true},
        {"", false},
        {"a\\b", false},
        {"a/b", false},
        {"a:b", false},
        {"a*b", false},
        {"a?b", false},
        {"a\"b", false},
        {"a<b", false},
        {"a>b", false},
        {"a|b", false},
        {"a\tb", false},
        {QString("a") + QChar(0x7F), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsMacroFileName(c.name), c.valid) << c.name.toStdString();
}

// ReadCurGroup gives an index only when the value, after trimming, is a whole non-negative number
// below the tree's node count, here three nodes, so 0 to 2; 3, -1, trailing text, an empty value,
// a huge number and a missing key all give nullopt.
TEST(LibrarySettings, CurGroupFallsBackToNothingUnlessANodeIndex) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("groups12.ini");
    GroupTree tree;
    const int root = tree.addChild(-1, kRootGroupId);
    tree.addChild(root, kWork);
    tree.addChild(root, kReports);

    const struct {
        const char* value;  // nullptr: no CurGroup key
        std::optional<int> index;
    } cases[] = {{"0", 0},
                 {"2", 2},
                 {" 1 ", 1},
                 {"3", std::nullopt},
                 {"-1", std::nullopt},
                 {"1x", std::nullopt},
                 {"", std::nullopt},
                 {"99999999999", std::nullopt},
                 {nullptr, std::nullopt}};
    for (const auto& c : cases) {
        tl::IniDocument doc;
        doc.setValue(kGroupSettingsSection, "VER", "12");
        if (c.value) doc.setValue(kGroupSettingsSection, "CurGroup", c.value);
        ASSERT_TRUE(doc.save(ini));
        EXPECT_EQ(ReadCurGroup(ini, tree), c.index) << (c.value ? c.value : "(missing)");
    }

    // Writing keeps the rest of the file.
    ASSERT_TRUE(WriteCurGroup(ini, 2));
    EXPECT_EQ(ReadCurGroup(ini, tree), 2);
    // Loading the file directly checks the stored text itself, not just what ReadCurGroup parses
    // back.
    tl::IniDocument doc;
    ASSERT_EQ(doc.load(ini), tl::IniDocument::LoadResult::Ok);
    EXPECT_EQ(doc.value(kGroupSettingsSection, "VER"), "12");
    EXPECT_EQ(doc.value(kGroupSettingsSection, "CurGroup"), "2");
}

// A missing file, a missing or non-numeric value and any negative number all read as -1, meaning
// no pending macro; -7, for example, comes back as -1, while 0 and 3 are kept.
TEST(LibrarySettings, AutoLogonMacroMissingCountsAsNone) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("groups12.ini");
    EXPECT_EQ(ReadAutoLogonMacro(ini), -1);  // no file

    const struct {
        const char* value;
        int index;
    } cases[] = {{"3", 3}, {"0", 0}, {"-1", -1}, {"-7", -1}, {"x", -1}, {"", -1}};
    for (const auto& c : cases) {
        tl::IniDocument doc;
        doc.setValue(kAutoLogonSection, "MACRO", c.value);
        ASSERT_TRUE(doc.save(ini));
        EXPECT_EQ(ReadAutoLogonMacro(ini), c.index) << c.value;
    }

    ASSERT_TRUE(WriteAutoLogonMacro(ini, 4));
    EXPECT_EQ(ReadAutoLogonMacro(ini), 4);
    // Writing -1 stores the text -1 rather than removing the key, as the direct read of the file
    // below shows.
    ASSERT_TRUE(WriteAutoLogonMacro(ini, -1));
    tl::IniDocument doc;
    ASSERT_EQ(doc.load(ini), tl::IniDocument::LoadResult::Ok);
    EXPECT_EQ(doc.value(kAutoLogonSection, "MACRO"), "-1");
}

}  // namespace
