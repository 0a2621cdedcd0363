// What the main window shows: list rows, images, sorting, search, tree texts, running names and
// the commands a selection enables.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "manager/groups.h"
#include "manager/mainlist.h"
#include "platform/inifile.h"
#include "tests/support/qtprint.h"

namespace {

// Group ids used by the fixture. SetUp gives kWork the folder "work" and hangs kHome under it in
// the tree, which is why a Home macro shows the group text "Work\Home".
const QString kWork = "{11111111-1111-1111-1111-111111111111}";
const QString kHome = "{22222222-2222-2222-2222-222222222222}";

// Builds the default line for name in the Work group and parses it back into fields, so each test
// sets only the fields it checks and leaves the rest at their defaults.
TSchedFields Fields(const QString& name) {
    return ParseSchedFields(DefaultMacroLine(name, kWork));
}

// The table shows how the image rules rank. A recorded macro ("REC") shows imgRecorded even with
// its schedule disabled, and imgPassword with password mode "2". Otherwise a disabled schedule
// gives imgDisabled, and any non-zero days, hour, minute, repeat or day of month makes the macro
// scheduled; "0" and "00" both count as zero.
TEST(MainList, ImageRules) {
    struct Case {
        const char* days;
        const char* hour;
        const char* minute;
        const char* repeat;
        const char* dayOfMonth;
        const char* enabled;
        const char* password;
        int image;
    } cases[] = {
        {"", "00", "00", "0", "0", "1", "0", imgPlain},
        {"0", "0", "0", "00", "00", "1", "", imgPlain},
        {"2", "00", "00", "0", "0", "1", "0", imgScheduled},
        {"", "09", "00", "0", "0", "1", "0", imgScheduled},
        {"", "00", "30", "0", "0", "1", "0", imgScheduled},
        {"", "00", "00", "15", "0", "1", "0", imgScheduled},
        {"", "00", "00", "0", "12", "1", "0", imgScheduled},
        {"2", "00", "00", "0", "0", "0", "0", imgDisabled},
        {"", "00", "00", "0", "0", "0", "0", imgDisabled},  // disabled wins over not scheduled
        {"REC", "00", "00", "0", "0", "0", "0", imgRecorded},
        {"REC", "00", "00", "0", "0", "1", "2", imgPassword},
    };
    // A fresh record per case keeps one case's fields from leaking into the next.
    for (const Case& c : cases) {
        TSchedFields f = Fields("m");
        f.days = c.days;
        f.nextHour = c.hour;
        f.nextMinute = c.minute;
        f.repeat = c.repeat;
        f.dayOfMonth = c.dayOfMonth;
        f.scheduleEnabled = c.enabled;
        f.passwordMode = c.password;
        EXPECT_EQ(MacroImageOf(f), c.image) << c.days << " " << c.hour << ":" << c.minute;
    }
}

// Each digit names a day, 1 for Su up to 7 for S, and the letters keep the digits' order, so "72"
// gives "S,M" rather than week order. "0", empty text and "REC" all give no days.
TEST(MainList, DaysText) {
    const std::pair<const char*, const char*> cases[] = {
        {"2", "M"},  {"21", "M,Su"}, {"1234567", "Su,M,T,W,Th,F,S"}, {"0", ""}, {"", ""},
        {"REC", ""}, {"72", "S,M"},
    };
    for (const auto& [days, text] : cases)
        EXPECT_EQ(DaysText(days), QString(text)) << days;
}

// A data folder with the groups Work (folder "work") and Home (the data folder itself).
class MainListFiles : public ::testing::Test {
protected:
    // Writes groups12.ini with a name for both groups but a Path only for Work, then builds the
    // tree as root, Work, Home. GroupPaths reads both the tree and the saved file, so it has to
    // run after both exist.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The Work folder must exist before write() puts scripts into it.
        QDir(dir_.path()).mkpath("work");
        tl::IniDocument ini;
        ini.setValue(kWork, "Name", "Work");
        ini.setValue(kWork, "Path", dir_.filePath("work"));
        ini.setValue(kHome, "Name", "Home");
        ASSERT_TRUE(ini.save(dir_.filePath("groups12.ini")));
        ctx_.iniPath = dir_.filePath("groups12.ini");
        ctx_.dataFolder = dir_.path();
        // The C locale keeps the rows independent of the locale of the machine running the test.
        ctx_.locale = QLocale::c();
        const int root = tree_.addChild(-1, kRootGroupId);
        const int work = tree_.addChild(root, kWork);
        tree_.addChild(work, kHome);
        ctx_.groupPaths = GroupPaths(tree_, ctx_.iniPath);
    }
    // Writes raw bytes under the data folder. A failed ASSERT here returns from this helper only,
    // and gtest still records the test as failed.
    void write(const QString& file, const QByteArray& bytes) {
        QFile f(dir_.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Appends the macro in the text form the list stores, the same form Fields parsed from.
    void add(const TSchedFields& f) { macros_.lines() << FormatSchedFields(f); }
    // Keeps only the macro-name column, in row order, so tests compare both membership and order.
    QStringList names(const QList<MainListRow>& rows) const {
        QStringList out;
        for (const auto& row : rows)
            out << row.columns.value(colMacro);
        return out;
    }

    QTemporaryDir dir_;
    GroupTree tree_;
    // Filled through add(); BuildMainList, SortMainList and SearchMainList read it.
    MacroList macros_;
    MainListContext ctx_;
};

// Backup is timed, sits in Work and has a script file; Notes sits in Home with no script. The
// expected columns show the time as "09:05", days "21" as "M,Su", hot key "1Q" as "CTRL+ALT+Q"
// while "F5" stays as written, and the group as its path down from Work.
TEST_F(MainListFiles, RowColumns) {
    TSchedFields timed = Fields("Backup");
    timed.days = "21";
    timed.nextHour = "09";
    timed.nextMinute = "05";
    timed.repeat = "30";
    timed.hotKey = "1Q";
    timed.logFile = "c:\\logs\\backup.log";
    TSchedFields plain = Fields("Notes");
    plain.groupId = kHome;
    plain.hotKey = "F5";
    add(timed);
    add(plain);
    // The script lies in Work's folder under the macro's name; only a macro with such a file gets
    // a modified text.
    write("work/Backup.scp", "Let>x=1\r\n");
    const auto rows = BuildMainList(macros_, ctx_, kAllMacrosGroup);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].image, imgScheduled);
    EXPECT_EQ(rows[0].columns.mid(0, 6),
              QStringList({"Backup", "09:05", "M,Su", "30", "CTRL+ALT+Q", "Work"}));
    // The file was just written, so only the presence of a modified text is checked, not its
    // value.
    EXPECT_FALSE(rows[0].columns[colModified].isEmpty());
    EXPECT_EQ(rows[0].columns[colLogFile], "c:\\logs\\backup.log");
    EXPECT_EQ(rows[1].image, imgPlain);
    // Notes fills all eight columns, with empty text wherever it has no value.
    EXPECT_EQ(rows[1].columns,
              QStringList({"Notes", "", "", "", "F5", "Work\\Home", "", ""}));  // no script file
    // Filtering by kHome keeps only Home's macro, while kAllMacrosGroup above kept both in list
    // order.
    EXPECT_EQ(names(BuildMainList(macros_, ctx_, kHome)), QStringList({"Notes"}));
}

// The repeats 5, 40 and 100 make text order ("100" < "40" < "5") and number order disagree. The
// log names differ in case, so only an upper-cased comparison gives a, b, C; a case-sensitive one
// would put "C.log" first.
TEST_F(MainListFiles, SortingByEachColumn) {
    const struct {
        const char* name;
        const char* hour;
        const char* minute;
        const char* repeat;
        const char* log;
    } macros[] = {
        {"beta", "10", "00", "5", "b.log"},
        {"Alpha", "09", "30", "40", "C.log"},
        {"gamma", "23", "59", "100", "a.log"},
    };
    for (const auto& m : macros) {
        TSchedFields f = Fields(m.name);
        f.days = "2";
        f.nextHour = m.hour;
        f.nextMinute = m.minute;
        f.repeat = m.repeat;
        f.logFile = m.log;
        add(f);
    }
    // Only gamma and Alpha get script files, and gamma's is set back to an older time. The
    // modified order is therefore beta with no file, then gamma, then Alpha.
    write("work/gamma.scp", "x");
    write("work/Alpha.scp", "x");
    QFile old(dir_.filePath("work/gamma.scp"));
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime(QDate(2020, 1, 2), QTime(3, 4)),
                                QFileDevice::FileModificationTime));
    old.close();
    const struct {
        int column;
        bool ascending;
        QStringList order;
    } cases[] = {
        {colMacro, true, {"Alpha", "beta", "gamma"}},
        {colMacro, false, {"gamma", "beta", "Alpha"}},
        {colTime, true, {"Alpha", "beta", "gamma"}},    // 930 < 1000 < 2359
        {colRepeat, true, {"beta", "Alpha", "gamma"}},  // numbers, not text
        {colRepeat, false, {"gamma", "Alpha", "beta"}},
        {colModified, true, {"beta", "gamma", "Alpha"}},  // no file first, then by time
        {colLogFile, true, {"gamma", "beta", "Alpha"}},   // upper-cased text
    };
    // Rows are rebuilt for each case so every sort starts from list order, not from the previous
    // case's result.
    for (const auto& c : cases) {
        auto rows = BuildMainList(macros_, ctx_, kAllMacrosGroup);
        SortMainList(rows, c.column, c.ascending);
        EXPECT_EQ(names(rows), c.order) << c.column << " " << c.ascending;
    }
}

// Search matches the text without regard to case, in both the macro name and the script text.
// "Missing" has no file and "ByName" matches only by its name. "message>" leaves out Utf16, whose
// text begins with "Send>", so punctuation in the script text takes part in the match.
TEST_F(MainListFiles, SearchReadsScriptsAsTheEngineDoes) {
    for (const char* name : {"Utf16", "Utf8", "Ansi", "ByName", "Missing"})
        add(Fields(name));
    QByteArray utf16("\xFF\xFE", 2);
    // Appends each UTF-16 code unit low byte first after the FF FE mark, giving little-endian
    // text.
    for (QChar ch : QString("Send>Grüße"))
        utf16 += char(ch.unicode() & 0xFF), utf16 += char(ch.unicode() >> 8);
    write("work/Utf16.scp", utf16);
    write("work/Utf8.scp", "Message>Café ŒUVRE");
    write("work/Ansi.scp", "Message>caf\xE9 \x8Cuvre");  // Windows-1252
    write("work/ByName.scp", "nothing here");
    const struct {
        const char* text;
        QStringList found;
    } cases[] = {
        {"GRÜßE", {"Utf16"}},           {"CAFÉ", {"Utf8", "Ansi"}}, {"œuvre", {"Utf8", "Ansi"}},
        {"byname", {"ByName"}},         {"miss", {"Missing"}},  // no script: the name still matches
        {"message>", {"Utf8", "Ansi"}},
    };
    // Results keep list order, so "CAFÉ" lists Utf8 before Ansi.
    for (const auto& c : cases)
        EXPECT_EQ(names(SearchMainList(macros_, ctx_, c.text)), c.found) << c.text;
}

// Adds a sibling named "alpha" and one whose id has no ini section. The expected list shows "All
// Macros" for the root, "ERROR" for the missing section, and siblings sorted without regard to
// case; a case-sensitive order would put "alpha" after "Work".
TEST_F(MainListFiles, GroupNodesSortedByText) {
    const QString zeta = "{33333333-3333-3333-3333-333333333333}";
    tl::IniDocument ini;
    // The new section goes into the file SetUp saved, so Work and Home stay in it.
    ASSERT_EQ(ini.load(ctx_.iniPath), tl::IniDocument::LoadResult::Ok);
    ini.setValue(zeta, "Name", "alpha");
    ASSERT_TRUE(ini.save(ctx_.iniPath));
    // Index 0 is the root SetUp added first. These nodes are appended after Work yet listed before
    // it, so the order comes from the text, not from insertion.
    tree_.addChild(0, zeta);
    tree_.addChild(0, "{44444444-4444-4444-4444-444444444444}");  // no section
    QStringList shown;
    for (const auto& row : GroupNodeRows(tree_, ctx_.iniPath))
        shown << QString(tree_.node(row.index).level, u'*') + row.text;
    EXPECT_EQ(shown, QStringList({"All Macros", "*alpha", "*ERROR", "*Work", "**Home"}));
}

// Only the states "R" and "M" count as running; "I", "F" and empty do not. Names are joined with
// ", " in list order.
TEST(MainList, RunningMacroNames) {
    MacroList macros;
    const std::pair<const char*, const char*> records[] = {
        {"idle", "I"}, {"first", "R"}, {"done", "F"}, {"empty", ""}, {"manual", "M"}};
    for (const auto& [name, state] : records) {
        TSchedFields f = Fields(name);
        f.runState = state;
        macros.lines() << FormatSchedFields(f);
    }
    EXPECT_EQ(RunningMacroNames(macros), "first, manual");
    // An empty list gives empty text, with no separator.
    EXPECT_EQ(RunningMacroNames(MacroList()), "");
}

// Each selection gives a count, whether the first macro is linked, whether it has a log, and
// whether it runs. The flags read edit, rename, remove, run, exe, link, log, delete, schedule. One
// macro enables all but log, which needs a log; running turns off run, and linked turns off rename
// and delete. Several macros leave only delete and schedule, and a linked first one removes delete
// too.
TEST(MainList, SelectionEnablesCommands) {
    // The parameters follow the member order of MainActionStates, so the table can pass 0 and 1 by
    // position.
    auto states = [](bool edit, bool rename, bool remove, bool run, bool exe, bool link, bool log,
                     bool del, bool sched) {
        return MainActionStates{edit, rename, remove, run, exe, link, log, del, sched};
    };
    const struct {
        MainSelection selection;
        MainActionStates expected;
    } cases[] = {
        {{0, false, true, false}, states(0, 0, 0, 0, 0, 0, 0, 0, 0)},
        {{1, false, false, false}, states(1, 1, 1, 1, 1, 1, 0, 1, 1)},
        {{1, false, true, true}, states(1, 1, 1, 0, 1, 1, 1, 1, 1)},
        {{1, true, true, false}, states(1, 0, 1, 1, 1, 1, 1, 0, 1)},
        {{3, false, true, false}, states(0, 0, 0, 0, 0, 0, 0, 1, 1)},
        {{2, true, true, false}, states(0, 0, 0, 0, 0, 0, 0, 0, 1)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(SelectionActionStates(c.selection) == c.expected)
            << c.selection.count << c.selection.firstLinked << c.selection.firstHasLog
            << c.selection.running;
}

}  // namespace
