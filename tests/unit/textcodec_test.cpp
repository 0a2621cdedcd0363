// Reading script and text files: the encoding decision (byte-order mark, valid UTF-8,
// Windows-1252), whole files scanned in blocks, and the three line breaks.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include "engine/textcodec.h"
#include "tests/support/qtprint.h"

namespace {

// Builds a QByteArray from integer byte values, so cases can mix letters with bytes above 0x7F
// without escape strings. Each int is narrowed to char, so only its low eight bits are kept.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Each case pairs raw bytes with the text DecodeText must return. A mark picks the decoder and is
// not part of the result: EF BB BF, then 'h', C3 A9 gives "hé".
TEST(DecodeText, ByByteOrderMark) {
    struct Case {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {Bytes({0xEF, 0xBB, 0xBF, 'h', 0xC3, 0xA9}), QStringLiteral("h\u00e9")},
        {Bytes({0xFF, 0xFE, 'a', 0, 0xAC, 0x20}), QStringLiteral("a\u20ac")},
        {Bytes({0xFE, 0xFF, 0, 'a', 0x20, 0xAC}), QStringLiteral("a\u20ac")},
        // No mark and not UTF-8: Windows-1252, with its euro sign and curly quotes.
        {Bytes({'a', 0x80, 0x93, 0xE9}), QStringLiteral("a\u20ac\u201c\u00e9")},
        // No mark, valid UTF-8.
        {Bytes({'a', 0xC3, 0xA4, 0xE2, 0x82, 0xAC}), QStringLiteral("a\u00e4\u20ac")},
        // A truncated UTF-16 file loses only its last odd byte.
        {Bytes({0xFF, 0xFE, 'a', 0, 'b'}), QStringLiteral("a")},
        {QByteArray(), QString()},
    };
    // The input is printed in hex so that a failing case can be told apart from the others.
    for (const Case& c : cases)
        EXPECT_EQ(DecodeText(c.bytes), c.text) << c.bytes.toHex().data();
}

// Valid sequences are taken up to the edges of the range, U+10FFFF and U+D7FF. Every kind of
// invalid UTF-8 gives Ansi: a lone continuation byte, overlong forms, a surrogate, a lead above
// F4, a cut sequence. A UTF-8 mark wins even when the bytes after it are invalid.
TEST(DecideEncoding, StrictUtf8ElseWindows1252) {
    using E = TextEncoding;
    struct Case {
        const char* name;
        QByteArray bytes;
        TextEncoding encoding;
        int bom;
    } cases[] = {
        {"empty", QByteArray(), E::Utf8, 0},
        {"ASCII", "plain text\r\n", E::Utf8, 0},
        {"two-byte", Bytes({0xC3, 0xA4, 0xC3, 0xB6}), E::Utf8, 0},
        {"euro sign", Bytes({0xE2, 0x82, 0xAC}), E::Utf8, 0},
        {"four-byte", Bytes({0xF0, 0x9F, 0x98, 0x80}), E::Utf8, 0},
        {"highest code point", Bytes({0xF4, 0x8F, 0xBF, 0xBF}), E::Utf8, 0},
        {"last before surrogates", Bytes({0xED, 0x9F, 0xBF}), E::Utf8, 0},
        {"Windows-1252", Bytes({0xE4, 0x80}), E::Ansi, 0},
        {"valid then stray byte", Bytes({0xC3, 0xA4, 'x', 0xE4}), E::Ansi, 0},
        {"lone continuation", Bytes({'a', 0x80}), E::Ansi, 0},
        {"overlong two-byte", Bytes({0xC0, 0xAF}), E::Ansi, 0},
        {"overlong C1", Bytes({0xC1, 0xBF}), E::Ansi, 0},
        {"overlong three-byte", Bytes({0xE0, 0x80, 0xAF}), E::Ansi, 0},
        {"overlong four-byte", Bytes({0xF0, 0x8F, 0xBF, 0xBF}), E::Ansi, 0},
        {"surrogate", Bytes({0xED, 0xA0, 0x80}), E::Ansi, 0},
        {"past U+10FFFF", Bytes({0xF4, 0x90, 0x80, 0x80}), E::Ansi, 0},
        {"F5 lead", Bytes({0xF5, 0x80, 0x80, 0x80}), E::Ansi, 0},
        {"cut at the end", Bytes({'a', 0xE2, 0x82}), E::Ansi, 0},
        {"cut before ASCII", Bytes({0xE2, 0x82, 'a'}), E::Ansi, 0},
        {"UTF-8 mark", Bytes({0xEF, 0xBB, 0xBF, 'a'}), E::Utf8, 3},
        {"UTF-8 mark, bad bytes after", Bytes({0xEF, 0xBB, 0xBF, 0xE4}), E::Utf8, 3},
        {"UTF-16 LE mark", Bytes({0xFF, 0xFE, 'a', 0}), E::Utf16LE, 2},
        {"UTF-16 BE mark", Bytes({0xFE, 0xFF, 0, 'a'}), E::Utf16BE, 2},
    };
    for (const Case& c : cases) {
        // -1 matches no expected mark length, so a call that never writes the length fails the
        // check below.
        int bom = -1;
        EXPECT_EQ(DecideEncoding(c.bytes, &bom), c.encoding) << c.name;
        EXPECT_EQ(bom, c.bom) << c.name;
    }
    // The ASCII fast path must not skip a bad byte inside a run of eight.
    for (int at = 0; at < 17; ++at) {
        // 0xE9 is placed at each offset from 0 to 16 of 17 bytes. This covers both eight-byte runs
        // and the single byte left over. 0xE9 followed by 'x' is never valid UTF-8.
        QByteArray text(17, 'x');
        text[at] = char(0xE9);
        EXPECT_EQ(DecideEncoding(text), TextEncoding::Ansi) << at;
    }
}

// Every write goes to the same "f.txt" in one temporary directory, so the writes in one test
// replace a single file.
class FileTextEncodingTest : public ::testing::Test {
protected:
    // Truncate means a shorter content leaves no tail of an earlier one. With aged set to false
    // the file keeps the time stamp the write gave it.
    QString write(const QByteArray& bytes, bool aged = true) {
        const QString path = dir.filePath("f.txt");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        // An old time stamp lets the verdict be remembered.
        if (aged)
            f.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0)), QFile::FileModificationTime);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(FileTextEncodingTest, ScansTheWholeFileInBlocks) {
    // Cases are placed relative to 1 << 20 bytes to test block seams. pad.left(2^20 − 1) followed
    // by E2 82 AC puts the lead byte last in the first block and its two continuations in the
    // second. With 2^20 − 2 bytes and then E2 82, the file ends inside the sequence.
    const QByteArray pad(1 << 20, 'x');  // the scanner's block size
    const struct {
        const char* name;
        QByteArray bytes;
        TextEncoding encoding;
    } cases[] = {
        {"sequence across a block boundary", pad.left((1 << 20) - 1) + "\xE2\x82\xAC",
         TextEncoding::Utf8},
        {"bad byte in a later block", "\xC3\xA4" + pad + pad + "\xE4", TextEncoding::Ansi},
        {"sequence cut at the end of a block", pad.left((1 << 20) - 2) + "\xE2\x82",
         TextEncoding::Ansi},
        {"UTF-16 mark", "\xFF\xFE" + pad, TextEncoding::Utf16LE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileTextEncoding(write(c.bytes)), c.encoding) << c.name;
    // A path that does not exist yields Ansi, not a failure.
    EXPECT_EQ(FileTextEncoding(dir.filePath("missing")), TextEncoding::Ansi);
}

TEST_F(FileTextEncodingTest, ARewrittenFileIsDecidedAgain) {
    // Same size and the same modification time: only the change time tells them apart.
    const QString path = write("caf\xC3\xA9");
    EXPECT_EQ(FileTextEncoding(path), TextEncoding::Utf8);
    // The new content is also five bytes long and gets the same aged time stamp as the first
    // write.
    write("caf\xE9\xE9");
    EXPECT_EQ(FileTextEncoding(path), TextEncoding::Ansi);
    // Written without aging, so this rewrite differs in modification time as well.
    write("caf\xC3\xA9", false);
    EXPECT_EQ(FileTextEncoding(path), TextEncoding::Utf8);
}

// A final break ends the last line without adding an empty one. "\r\n" counts as one break, while
// "\r\r\n" is a lone CR followed by a CRLF, so it gives two empty lines. Spaces are kept, and an
// empty string gives no lines at all.
TEST(SplitLines, AllThreeBreaksAndNoTrailingEmptyLine) {
    struct Case {
        QString text;
        QStringList lines;
    } cases[] = {
        {QStringLiteral("a\r\nb\nc\rd"), {"a", "b", "c", "d"}},
        {QStringLiteral("a\r\n"), {"a"}},
        {QStringLiteral("a\r\n\r\n"), {"a", ""}},
        {QStringLiteral("\n"), {""}},
        {QStringLiteral("\r\r\n"), {"", ""}},
        {QString(), {}},
        {QStringLiteral("  x  "), {"  x  "}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitLines(c.text), c.lines) << qPrintable(c.text);
}

// The euro sign maps to 0x80 and é to 0xE9. A character Windows-1252 lacks, such as U+4E2D,
// becomes '?'.
TEST(EncodeWindows1252, RoundTripsAndMarksMissingCharacters) {
    const QString text = QStringLiteral("a\u20ac\u00e9\u4e2d");
    EXPECT_EQ(EncodeWindows1252(text), Bytes({'a', 0x80, 0xE9, '?'}));
    // The round trip holds only because DecodeText chooses Windows-1252 for the encoded bytes,
    // which carry no mark.
    EXPECT_EQ(DecodeText(EncodeWindows1252(QStringLiteral("\u2122x"))), QStringLiteral("\u2122x"));
}

// Covers three outcomes: a missing path, a directory given as the file, and a readable file
// without a mark. The file's CRLF-separated lines come back without their breaks.
TEST(ReadTextLines, MissingDirectoryAndFile) {
    QTemporaryDir dir;
    QStringList lines;
    EXPECT_EQ(ReadTextLines(dir.filePath("none"), lines), ReadTextResult::Missing);
    EXPECT_EQ(ReadTextLines(dir.path(), lines), ReadTextResult::NotAFile);
    QFile f(dir.filePath("s.scp"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Let>a=1\r\nLet>b=2");
    f.close();
    EXPECT_EQ(ReadTextLines(f.fileName(), lines), ReadTextResult::Ok);
    EXPECT_EQ(lines, QStringList({"Let>a=1", "Let>b=2"}));
}

}  // namespace
