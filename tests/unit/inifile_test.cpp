// The INI engine: reading with private-profile rules, rewrites that keep every other byte,
// encodings, and atomic saving.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/inifile.h"
#include "tests/support/qtprint.h"

using tl::IniDocument;
using tl::IniEncoding;

namespace {

// Writes the FF FE mark, then each code unit low byte first, so the file is little-endian UTF-16
// on any machine.
QByteArray Utf16(const QString& text) {
    QByteArray out("\xFF\xFE", 2);
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// Stops at the first NUL byte, so the test data cannot contain one.
QByteArray Bytes(const char* s) {
    return QByteArray(s);
}

TEST(IniFile, ReadsWithPrivateProfileRules) {
    const QByteArray file = Bytes(
        "top=outside\r\n"
        "; comment=no\r\n"
        "[Main]\r\n"
        "  Name = Alice  \r\n"
        "name=second\r\n"
        "quoted=\"  padded  \"\r\n"
        "single='x'\r\n"
        "half=\"open\r\n"
        "empty=\r\n"
        "#hash=no\r\n"
        "a=b=c\r\n"
        "[ Other ]\n"
        "k=other\r"
        "[main]\r\n"
        "later=dup-section\r\n"
        "[Last]\r\n"
        "tail=no break");
    // Section and key names are matched without case, and keys and values are trimmed. The first
    // duplicate key wins. One pair of matching quotes, double or single, is removed and the spaces
    // inside them are kept; an unmatched quote stays. Lines starting with ; or # are comments, and
    // keys above the first section cannot be reached.
    const IniDocument doc = IniDocument::fromBytes(file);
    const struct {
        const char* section;
        const char* key;
        std::optional<QString> value;
    } cases[] = {
        {"MAIN", "name", QString("Alice")},  // case-insensitive, trimmed, first wins
        {"Main", "quoted", QString("  padded  ")},
        {"Main", "single", QString("x")},
        {"Main", "half", QString("\"open")},
        {"Main", "empty", QString("")},
        {"Main", "a", QString("b=c")},
        {"Main", "; comment", std::nullopt},
        {"Main", "#hash", std::nullopt},
        {"Main", "top", std::nullopt},
        {"Other", "k", QString("other")},  // LF and CR line breaks
        {"Main", "later", std::nullopt},   // only the first section of a name counts
        {"Last", "tail", QString("no break")},
        {"Missing", "x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(doc.value(c.section, c.key), c.value) << c.section << "/" << c.key;
    // Sections are listed once each, in order of first appearance.
    EXPECT_EQ(doc.sections(), QStringList({"Main", "Other", "Last"}));
    // Keys come only from the first [Main], in their written case; the duplicate "name" is left
    // out.
    EXPECT_EQ(doc.keys("main"), QStringList({"Name", "quoted", "single", "half", "empty", "a"}));
}

TEST(IniFile, UnchangedDocumentsRoundTripByteForByte) {
    // Comments, spacing, blank lines, mixed line ends, duplicates, a missing final break and each
    // encoding must all come back unchanged when nothing is set.
    const QByteArray cases[] = {
        Bytes(""),
        Bytes("[s]\r\nk=v\r\n"),
        Bytes("; header comment\n\n[s]\n  k  =  v  \n\n\n[t]\rk=v\r"),
        Bytes("[s]\r\nk=v"),                    // no final line break
        Bytes("[s]\r\nk=v\r\n[s]\r\nk=w\r\n"),  // duplicates
        Bytes("\xEF\xBB\xBF[s]\r\nk=\xC3\xA9t\xC3\xA9\r\n"),
        Bytes("[s]\r\nk=caf\xE9 \x80\x81\x9D\r\n"),  // every ANSI byte survives
        Utf16("[s]\r\nk=\u00e9\u4e2d\r\n"),
    };
    for (const QByteArray& bytes : cases)
        EXPECT_EQ(IniDocument::fromBytes(bytes).toBytes(), bytes) << bytes.toHex().constData();
}

TEST(IniFile, WritesChangeOnlyTheirLine) {
    const struct {
        const char* name;
        QByteArray before;
        const char* section;
        const char* key;
        const char* value;
        QByteArray after;
    } cases[] = {
        {"replaces keeping spacing and comments", Bytes("; c\r\n[S]\r\nkey = old\r\n\r\n; d\r\n"),
         "s", "KEY", "new", Bytes("; c\r\n[S]\r\nkey = new\r\n\r\n; d\r\n")},
        {"first duplicate only", Bytes("[s]\nk=1\nk=2\n"), "s", "k", "x", Bytes("[s]\nk=x\nk=2\n")},
        {"new key after the section's last key", Bytes("[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n"), "a",
         "z", "3", Bytes("[a]\r\nx=1\r\nz=3\r\n\r\n[b]\r\ny=2\r\n")},
        {"new key in an empty section", Bytes("[a]\r\n[b]\r\n"), "a", "k", "v",
         Bytes("[a]\r\nk=v\r\n[b]\r\n")},
        {"new section at the end, last line given a break", Bytes("[a]\r\nx=1"), "b", "k", "v",
         Bytes("[a]\r\nx=1\r\n[b]\r\nk=v\r\n")},
        {"new file", Bytes(""), "s", "k", "v", Bytes("[s]\r\nk=v\r\n")},
        {"line breaks in a value cannot add lines", Bytes(""), "s", "k", "a\r\n[evil]\nb",
         Bytes("[s]\r\nk=a [evil] b\r\n")},
        {"an empty key writes nothing", Bytes("[s]\r\n"), "s", " ", "v", Bytes("[s]\r\n")},
    };
    // A write changes only the first matching line. A new key goes after the section's last key,
    // ahead of any blank lines. A new section is appended at the end, and a missing final break is
    // added first.
    for (const auto& c : cases) {
        IniDocument doc = IniDocument::fromBytes(c.before);
        doc.setValue(c.section, c.key, c.value);
        EXPECT_EQ(doc.toBytes(), c.after) << c.name;
    }
}

TEST(IniFile, ReadsAndWritesInTheFileEncoding) {
    // Without a mark a file is UTF-8 when it is valid UTF-8, else Windows-1252; a rewrite
    // keeps that encoding and a new file is UTF-8.
    const struct {
        const char* name;
        QByteArray before;
        QString read;  // the value of [s] k before the change
        IniEncoding encoding;
        QByteArray after;  // after k is set to "café €"
    } cases[] = {
        {"new file", Bytes(""), "", IniEncoding::Utf8NoMark,
         Bytes("[s]\r\nk=caf\xC3\xA9 \xE2\x82\xAC\r\n")},
        {"ASCII", Bytes("[s]\r\nk=v\r\n"), "v", IniEncoding::Utf8NoMark,
         Bytes("[s]\r\nk=caf\xC3\xA9 \xE2\x82\xAC\r\n")},
        {"UTF-8", Bytes("[s]\r\nk=\xC3\xA4\r\n"), "\u00e4", IniEncoding::Utf8NoMark,
         Bytes("[s]\r\nk=caf\xC3\xA9 \xE2\x82\xAC\r\n")},
        {"Windows-1252", Bytes("[s]\r\nk=\xE4\x80\r\n"), "\u00e4\u20ac", IniEncoding::Ansi,
         Bytes("[s]\r\nk=caf\xE9 \x80\r\n")},
        {"UTF-8 with mark", Bytes("\xEF\xBB\xBF[s]\r\nk=\xC3\xA4\r\n"), "\u00e4", IniEncoding::Utf8,
         Bytes("\xEF\xBB\xBF[s]\r\nk=caf\xC3\xA9 \xE2\x82\xAC\r\n")},
        {"UTF-16", Utf16("[s]\r\nk=\u4e2d\r\n"), "\u4e2d", IniEncoding::Utf16LE,
         Utf16("[s]\r\nk=caf\u00e9 \u20ac\r\n")},
    };
    for (const auto& c : cases) {
        IniDocument doc = IniDocument::fromBytes(c.before);
        EXPECT_EQ(doc.value("s", "k").value_or(QString()), c.read) << c.name;
        EXPECT_EQ(doc.encoding(), c.encoding) << c.name;
        // The file keeps the encoding it was read in. For Windows-1252, é and € become E9 and 80.
        doc.setValue("s", "k", QString::fromUtf8("caf\u00e9 \u20ac"));
        EXPECT_EQ(doc.toBytes(), c.after) << c.name;
    }
}

TEST(IniFile, AnsiFilesNeverLoseCharacters) {
    IniDocument ansi = IniDocument::fromBytes(Bytes("; \xE9\r\n[s]\r\nk=v\r\n"));
    // This character cannot be written in Windows-1252, so the whole file, comment included, is
    // rewritten as UTF-16 with a byte-order mark.
    ansi.setValue("s", "k", QString::fromUtf8("\u4e2d"));  // not in Windows-1252
    EXPECT_EQ(ansi.encoding(), IniEncoding::Utf16LE);
    EXPECT_EQ(ansi.toBytes(), Utf16(QString::fromUtf8("; \u00e9\r\n[s]\r\nk=\u4e2d\r\n")));
}

TEST(IniFile, RemovesKeysAndSections) {
    IniDocument doc =
        IniDocument::fromBytes(Bytes("[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n[A]\r\nw=4\r\n"));
    // Key and section names are matched without case; once the key is gone, a second removal
    // returns false.
    EXPECT_TRUE(doc.removeKey("A", "X"));
    EXPECT_FALSE(doc.removeKey("a", "x"));
    // Every section named a, in any case, is removed: both [a] and [A] are gone, and [b] stays.
    EXPECT_TRUE(doc.removeSection("a"));
    EXPECT_EQ(doc.toBytes(), Bytes("[b]\r\nz=3\r\n"));
}

TEST(IniFile, SavesAtomicallyAndReportsFailure) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    EXPECT_TRUE(tl::WriteIniString(path, "s", "k", "v"));
    // "S" matches the existing section [s], so the key is added there rather than in a new
    // section.
    EXPECT_TRUE(tl::WriteIniString(path, "S", "other", "w"));
    EXPECT_EQ(tl::ReadIniString(path, "s", "K"), "v");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), Bytes("[s]\r\nk=v\r\nother=w\r\n"));
    // No temporary or backup file is left beside the saved file, hidden ones included.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.ini"});

    EXPECT_FALSE(tl::WriteIniString(dir.filePath("no/such/folder.ini"), "s", "k", "v"));
    // A write fails with false when the folder is missing or when the path is a folder.
    EXPECT_FALSE(tl::WriteIniString(dir.path(), "s", "k", "v"));  // a folder, not a file
    // A missing file reads as an empty string.
    EXPECT_EQ(tl::ReadIniString(dir.filePath("missing.ini"), "s", "k"), "");
}

}  // namespace
