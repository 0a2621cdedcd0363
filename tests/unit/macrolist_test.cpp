// The macro library file: record lines to fields and back, and the list file read and written
// byte for byte.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "manager/macrolist.h"
#include "tests/support/qtprint.h"

namespace {

// A record with every field set, as the properties dialog writes it.
const QString kFullLine = QString::fromUtf8(
    "Backup:23456:07:30:15:0:2:1:\"C:\\logs\\backup.log\":1::Ctrl+Alt+B:18:00:1:12/11/2026:"
    "06:45:1:10\xC2\xA4"
    "C\xE2\x80\xA1\\in\\go.txt:V:{0A1B2C3D-0000-4000-8000-00000000ABCD}:I:Y:"
    "3:WORK\\ann:nJqNmg==");

// Fields are colon-separated in a fixed order. The quoted log file may itself contain colons; a
// colon inside the trigger is stored as a substitute character and read back as a colon. The
// account field is split at its backslash into domain and user, and the password stays in its
// stored coded form.
TEST(MacroRecord, ReadsEveryFieldOfAFullRecord) {
    const TSchedFields f = ParseSchedFields(kFullLine);
    EXPECT_EQ(f.name, "Backup");
    EXPECT_EQ(f.days, "23456");
    EXPECT_EQ(f.nextHour, "07");
    EXPECT_EQ(f.nextMinute, "30");
    EXPECT_EQ(f.repeat, "15");
    EXPECT_EQ(f.dayOfMonth, "0");
    EXPECT_EQ(f.logLevel, "2");
    EXPECT_EQ(f.emptyLog, "1");
    EXPECT_EQ(f.logFile, "C:\\logs\\backup.log");
    EXPECT_EQ(f.passwordMode, "1");
    EXPECT_EQ(f.reserved, "");
    EXPECT_EQ(f.hotKey, "Ctrl+Alt+B");
    EXPECT_EQ(f.stopHour, "18");
    EXPECT_EQ(f.stopMinute, "00");
    EXPECT_EQ(f.recovery, "1");
    EXPECT_EQ(f.lastRun, "12/11/2026");
    EXPECT_EQ(f.startHour, "06");
    EXPECT_EQ(f.startMinute, "45");
    EXPECT_EQ(f.scheduleEnabled, "1");
    EXPECT_EQ(f.trigger, QString::fromUtf8("10\xC2\xA4"
                                           "C:\\in\\go.txt"));
    EXPECT_EQ(f.triggerState, "V");
    EXPECT_EQ(f.groupId, "{0A1B2C3D-0000-4000-8000-00000000ABCD}");
    EXPECT_EQ(f.runState, "I");
    EXPECT_EQ(f.quickLaunch, "Y");
    EXPECT_EQ(f.autoLogon, "3");
    EXPECT_EQ(f.domain, "WORK");
    EXPECT_EQ(f.user, "ann");
    EXPECT_EQ(f.password, "nJqNmg==");
}

// Each case parses one line and checks one member through a pointer to member, so one line can
// serve several cases that each check a different field.
TEST(MacroRecord, QuirksOfTheLineFormat) {
    const QString g = "{0A1B2C3D-0000-4000-8000-00000000ABCD}";
    const struct {
        const char* what;
        QString line;
        QString TSchedFields::*member;
        const char* expected;
    } cases[] = {
        {"default line: no auto-logon", DefaultMacroLine("New", g), &TSchedFields::autoLogon, ""},
        {"default line: not in quick launch", DefaultMacroLine("New", g),
         &TSchedFields::quickLaunch, "N"},
        {"default line: idle", DefaultMacroLine("New", g), &TSchedFields::runState, "I"},
        {"default line: group", DefaultMacroLine("New", g), &TSchedFields::groupId,
         "{0A1B2C3D-0000-4000-8000-00000000ABCD}"},
        {"ends with group and I: no run state", "m::00:00:0:0:0:0:\"\":0:::nn:nn:0::00:00:1::H:g:I",
         &TSchedFields::runState, ""},
        {"ends with group and I: I is quick launch",
         "m::00:00:0:0:0:0:\"\":0:::nn:nn:0::00:00:1::H:g:I", &TSchedFields::quickLaunch, "I"},
        {"file count kept whole", "m::00:00:0:0:0:0:\"\":0:::nn:nn:0::00:00:1:22\xC2\xA4x:12:g:I:N",
         &TSchedFields::triggerState, "12"},
        {"one-digit hour padded", "m::7:5:0:0:0:0:\"\":0:::nn:nn:0::00:00:1::H:g:I:N",
         &TSchedFields::nextHour, "07"},
        {"one-digit minute padded", "m::7:5:0:0:0:0:\"\":0:::nn:nn:0::00:00:1::H:g:I:N",
         &TSchedFields::nextMinute, "05"},
        {"empty hour reads 0", "m:::::0:0:0:\"\":0:::nn:nn:0::00:00:1::H:g:I:N",
         &TSchedFields::nextHour, "0"},
        {"stop hour padded", "m::00:00:0:0:0:0:\"\":0:::9:nn:0::00:00:1::H:g:I:N",
         &TSchedFields::stopHour, "09"},
        {"stop minute cut to two", "m::00:00:0:0:0:0:\"\":0:::nn:4567:0::00:00:1::H:g:I:N",
         &TSchedFields::stopMinute, "45"},
        {"start hour cut, not padded", "m::00:00:0:0:0:0:\"\":0:::nn:nn:0::123:5:1::H:g:I:N",
         &TSchedFields::startHour, "12"},
        {"start minute not padded", "m::00:00:0:0:0:0:\"\":0:::nn:nn:0::123:5:1::H:g:I:N",
         &TSchedFields::startMinute, "5"},
        {"password mode cut to one", "m::00:00:0:0:0:0:\"\":42:::nn:nn:0::00:00:1::H:g:I:N",
         &TSchedFields::passwordMode, "4"},
        {"run state cut to one", "m::00:00:0:0:0:0:\"\":0:::nn:nn:0::00:00:1::H:g:RM:YES",
         &TSchedFields::runState, "R"},
        {"quick launch cut to one", "m::00:00:0:0:0:0:\"\":0:::nn:nn:0::00:00:1::H:g:RM:YES",
         &TSchedFields::quickLaunch, "Y"},
        {"account without domain",
         "m::00:00:0:0:0:0:\"\":0:::nn:nn:0::00:00:1::H:g:I:N:2:bob:", &TSchedFields::user, "bob"},
        {"account split at the first backslash",
         "m::00:00:0:0:0:0:\"\":0:::nn:nn:0::00:00:1::H:g:I:N:2:D\\u\\v:", &TSchedFields::user,
         "u\\v"},
        {"password is the rest of the line",
         "m::00:00:0:0:0:0:\"\":0:::nn:nn:0::00:00:1::H:g:I:N:2:d\\u:ab:cd",
         &TSchedFields::password, "ab:cd"},
        {"log file with colons and spaces",
         "m::00:00:0:0:1:0:\"D:\\a b\\x:y.log\":3:::nn:nn:0::00:00:1::H:g:I:N",
         &TSchedFields::logFile, "D:\\a b\\x:y.log"},
        {"field after the log file",
         "m::00:00:0:0:1:0:\"D:\\a b\\x:y.log\":3:::nn:nn:0::00:00:1::H:g:I:N",
         &TSchedFields::passwordMode, "3"},
        {"log file cut off by the end", "m::00:00:0:0:1:0:\"C:\\lo", &TSchedFields::logFile,
         "C:\\lo"},
        {"unquoted log field cut at its colon", "m::00:00:0:0:0:0::3:::nn:nn:0::00:00:1::H:g:I:N",
         &TSchedFields::passwordMode, "3"},
        {"name alone", "Solo", &TSchedFields::name, "Solo"},
        {"name alone: no quick launch", "Solo", &TSchedFields::quickLaunch, ""},
        {"empty line", "", &TSchedFields::name, ""},
        {"short line keeps its last field", "m:1234567:08", &TSchedFields::nextHour, "08"},
        {"short line: later fields empty", "m:1234567:08", &TSchedFields::repeat, ""},
    };
    for (const auto& c : cases) {
        const TSchedFields f = ParseSchedFields(c.line);
        EXPECT_EQ(f.*(c.member), QString::fromUtf8(c.expected))
            << c.what << ": " << c.line.toStdString();
    }
}

// Parsing then formatting must give back the exact text, including a window-title trigger and a
// recorded macro whose group field is empty and whose log path is a UNC path.
TEST(MacroRecord, WriterRestoresTheLineItRead) {
    const QString lines[] = {
        kFullLine,
        // a trigger of a window title with ":" and the visible-only code
        QString::fromUtf8("W:1:00:00:0:0:0:0:\"\":0:::nn:nn:0::00:00:1:\xC2\xA4\xC2\xA4\xC2\xA4"
                          "Save As\xE2\x80\xA1 x:H:g:I:Y:::"),
        // a UNC log file and a recorded macro
        "Rec:REC:00:00:0:0:3:0:\"\\\\srv\\share\\r.log\":0:::nn:nn:2::00:00:0::H::M:N:6:\\u:",
    };
    for (const QString& line : lines)
        EXPECT_EQ(FormatSchedFields(ParseSchedFields(line)), line);
}

// DefaultMacroLine stops after the quick-launch field, which is 24 fields; the writer appends the
// three empty auto-logon, account and password fields, giving 27 fields and 26 colons. Both forms
// parse to equal records.
TEST(MacroRecord, WriterCompletesShortLinesToTwentySevenFields) {
    const QString line = DefaultMacroLine("New", "g");
    const QString written = FormatSchedFields(ParseSchedFields(line));
    EXPECT_EQ(written, line + ":::");
    EXPECT_EQ(written.count(u':'), 26);
    EXPECT_EQ(ParseSchedFields(written), ParseSchedFields(line));
}

// Nothing past the 26th colon is dropped: with the numbers 0 to 99 the password is 26:27:…:99, and
// 5000 colons leave 4974 colons in the password. An unclosed quote makes the log file run to the
// end of the line.
TEST(MacroRecord, OverLongAndOddRecordsNeverFail) {
    QStringList many;
    for (int i = 0; i < 100; ++i)
        many << QString::number(i);
    const TSchedFields f = ParseSchedFields(many.join(u':'));
    EXPECT_EQ(f.name, "0");
    EXPECT_EQ(f.password, many.mid(26).join(u':')) << "the rest of the line";

    // The unclosed log field here is 1,048,576 characters long, and all of them are kept.
    const QString huge = "big::00:00:0:0:0:0:\"" + QString(1 << 20, u'x');
    EXPECT_EQ(ParseSchedFields(huge).logFile.size(), 1 << 20);
    const QString colons(5000, u':');
    EXPECT_EQ(ParseSchedFields(colons).password, QString(5000 - 26, u':'));
    // A line made only of quotes gives an empty log file.
    EXPECT_EQ(ParseSchedFields(QString(10, u'"')).logFile, "");
}

// Encoding and decoding are inverse for ASCII, non-ASCII and empty text. A stored value lacking
// the trailing = characters, holding a character outside the coding alphabet or holding non-ASCII
// text fails to decode.
TEST(MacroRecord, AccountPasswordCoding) {
    const struct {
        const char* plain;
        const char* stored;
    } cases[] = {{"pass", "j56MjA=="}, {"caf\xC3\xA9 \xE2\x82\xAC", "nJ6ZFt9/"}, {"", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeAccountPassword(QString::fromUtf8(c.plain)), c.stored) << c.plain;
        EXPECT_EQ(DecodeAccountPassword(c.stored), QString::fromUtf8(c.plain)) << c.stored;
    }
    for (const char* bad : {"j56MjA", "j5*MjA==", "j56M\xC3\xA9jA="})
        EXPECT_FALSE(DecodeAccountPassword(QString::fromUtf8(bad))) << bad;
}

class MacroFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(kMacroFileName); }
    // Builds little-endian UTF-16 bytes after a byte-order mark, low byte first for each code
    // unit. It stops at the first zero unit, so the text must not contain one; a character beyond
    // the BMP passes as its two surrogate units.
    static QByteArray Utf16(const char16_t* text) {
        QByteArray out("\xFF\xFE", 2);
        for (const char16_t* p = text; *p; ++p) {
            out.append(char(*p & 0xFF));
            out.append(char(*p >> 8));
        }
        return out;
    }
    // Returns a marker text instead of failing when the file cannot be opened, so a missing file
    // shows up as a mismatch in the comparison.
    static QByteArray Read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // An ASSERT inside this helper only leaves the helper, and the calling test keeps running.
    static void Write(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
};

TEST_F(MacroFile, AWindowsFileSavedUnchangedIsIdentical) {
    // Non-ASCII names, the trigger characters, a character beyond the BMP, a lone surrogate
    // and an empty line all come back as they were.
    const QByteArray original = Utf16(
        u"Caf\u00e9::00:00:0:0:1:0:\"C:\\l\u00f6g.txt\":0:::nn:nn:0::00:00:1:"
        u"\u00a4\u00a4\u00a4T\u2021x:H:g:I:Y:::\r\n"
        u"\U0001F600 smile::00:00:0:0:0:0:\"\":0:::nn:nn:0::00:00:1::H:g:I:N\r\n"
        u"\r\n"
        u"odd\xD800::00:00:0:0:0:0:\"\":0:::nn:nn:0::00:00:1::H:g:I:N\r\n");
    Write(path(), original);
    MacroList list;
    ASSERT_TRUE(list.load(path()));
    // The empty third line counts as a record, so four lines are read.
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(list.lines()[0].left(4), QString::fromUtf8("Caf\xC3\xA9"));
    EXPECT_EQ(list.lines()[2], "");
    // Both toBytes and save must reproduce the input byte for byte, mark and CR LF endings
    // included.
    EXPECT_EQ(list.toBytes(), original);
    ASSERT_TRUE(list.save(dir.filePath("copy.dat")));
    EXPECT_EQ(Read(dir.filePath("copy.dat")), original);
}

// Without a mark, bytes are read as 8-bit text, with UTF-8 told apart from other single-byte text;
// LF, CR and CR LF all split lines, and blank lines are kept except after the final break. In
// UTF-16 an odd last byte is dropped, and the big-endian mark is honoured. Every case writes back
// with the little-endian mark and rereads to the same lines.
TEST_F(MacroFile, ReadsLineEndsAndEncodingsAndWritesUtf16) {
    const struct {
        const char* what;
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"empty file", QByteArray(), {}},
        {"mark alone", QByteArray("\xFF\xFE", 2), {}},
        {"LF, CR and no final break", QByteArray("a:1\nb:2\rc:3"), {"a:1", "b:2", "c:3"}},
        {"blank lines kept", QByteArray("a\r\n\r\n\r\nb\r\n"), {"a", "", "", "b"}},
        {"ANSI without mark", QByteArray("caf\xE9:1\r\n"), {QString::fromUtf8("caf\xC3\xA9:1")}},
        {"UTF-8 without mark",
         QByteArray("caf\xC3\xA9:1\r\n"),
         {QString::fromUtf8("caf\xC3\xA9:1")}},
        {"UTF-16 with an odd last byte",
         Utf16(u"a:1\r\nb") + QByteArray("\x00\x41", 2).left(1),
         {"a:1", "b"}},
        {"UTF-16 big-endian", QByteArray("\xFE\xFF\x00x\x00:\x00y", 8), {"x:y"}},
    };
    for (const auto& c : cases) {
        MacroList list;
        list.fromBytes(c.bytes);
        EXPECT_EQ(list.lines(), c.lines) << c.what;
        MacroList again;
        again.fromBytes(list.toBytes());
        EXPECT_EQ(again.lines(), c.lines) << c.what << " after writing";
        EXPECT_TRUE(list.toBytes().startsWith("\xFF\xFE")) << c.what;
    }
}

// A failed load also clears lines the list already held, leaving an empty library.
TEST_F(MacroFile, MissingFileGivesAnEmptyLibrary) {
    MacroList list;
    list.lines() << "stale";
    EXPECT_FALSE(list.load(path()));
    EXPECT_EQ(list.count(), 0);
}

TEST_F(MacroFile, SaveKeepsThePreviousFileAsBackup) {
    const QByteArray first = Utf16(u"one::00\r\n");
    Write(path(), first);
    // Owner-only permissions give the backup a mode other than the default to be compared against.
    QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
    MacroList list;
    ASSERT_TRUE(list.load(path()));
    list.lines() << "two::00";
    // One line is appended, so saving writes two lines and the earlier content goes to the .bak
    // file.
    ASSERT_TRUE(list.save(path()));
    EXPECT_EQ(Read(path()), Utf16(u"one::00\r\ntwo::00\r\n"));
    EXPECT_EQ(Read(path() + ".bak"), first);
    EXPECT_EQ(QFile::permissions(path() + ".bak"), QFile::permissions(path()))
        << "the backup is no more readable than the library";

    // Saving what is already there leaves the backup one step behind, not equal to the file.
    ASSERT_TRUE(list.save(path()));
    EXPECT_EQ(Read(path() + ".bak"), first);

    // No temporary files are left beside the library.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Saving into a missing folder returns false, leaves the lines untouched, and fills error with
// text naming the file and the system message for ENOENT.
TEST_F(MacroFile, FailedSaveLeavesTheFileAndTheList) {
    const QString folder = dir.filePath("gone");
    MacroList list;
    list.lines() << "a::00";
    QString error;
    EXPECT_FALSE(list.save(folder + "/" + kMacroFileName, &error));
    EXPECT_EQ(list.lines(), QStringList{"a::00"});
    EXPECT_TRUE(error.contains(kMacroFileName)) << error.toStdString();
    EXPECT_TRUE(error.contains(std::strerror(ENOENT))) << error.toStdString();
}

// Only the name, the text before the first colon, is compared, ignoring case, also for non-ASCII
// letters. A prefix, a name ending in a colon and an empty name match nothing; of two equal names
// the first wins, so BACKUP DAILY finds index 0, not 3.
TEST(MacroListLookup, FindMacroComparesNamesWithoutCase) {
    MacroList list;
    list.lines() << "Backup Daily::00"
                 << "BackupWeekly::00"
                 << "Solo"
                 << "backup daily:second" << QString::fromUtf8("\xC3\x89t\xC3\xA9:1");
    const struct {
        const char* name;
        int index;
    } cases[] = {
        {"BACKUP DAILY", 0},   {"backupweekly", 1},      {"solo", 2}, {"Backup", -1},
        {"Backup Daily:", -1}, {"\xC3\xA9T\xC3\x89", 4}, {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list.FindMacro(QString::fromUtf8(c.name)), c.index) << c.name;
}

// WriteSchedFields returns false and leaves the line when the formatted record equals the stored
// one, and a colon in the trigger is written as its substitute character. Out-of-range indexes
// read as an empty record, are not written, and the list does not grow.
TEST(MacroListLookup, RecordsAreReadAndPutBackByIndex) {
    MacroList list;
    list.lines() << DefaultMacroLine("A", "g") << kFullLine;
    TSchedFields f = list.ReadSchedFields(1);
    EXPECT_FALSE(list.WriteSchedFields(1, f)) << "an unchanged record is left alone";
    f.runState = "M";
    f.trigger = "x:y";
    ASSERT_TRUE(list.WriteSchedFields(1, f));
    EXPECT_EQ(list.ReadSchedFields(1), f);
    EXPECT_TRUE(list.lines()[1].contains(QString::fromUtf8("x\xE2\x80\xA1y")));
    EXPECT_EQ(list.lines()[0], DefaultMacroLine("A", "g"));

    EXPECT_EQ(list.ReadSchedFields(2), TSchedFields());
    EXPECT_EQ(list.ReadSchedFields(-1), TSchedFields());
    EXPECT_FALSE(list.WriteSchedFields(2, f));
    EXPECT_EQ(list.count(), 2);
}

}  // namespace
