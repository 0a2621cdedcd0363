// Reading script and text files: encodings by byte-order mark and the three line breaks.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "engine/textcodec.h"
#include "tests/support/qtprint.h"

namespace {

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

TEST(DecodeText, ByByteOrderMark) {
    struct Case {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {Bytes({0xEF, 0xBB, 0xBF, 'h', 0xC3, 0xA9}), QStringLiteral("h\u00e9")},
        {Bytes({0xFF, 0xFE, 'a', 0, 0xAC, 0x20}), QStringLiteral("a\u20ac")},
        {Bytes({0xFE, 0xFF, 0, 'a', 0x20, 0xAC}), QStringLiteral("a\u20ac")},
        // No mark: Windows-1252, with its euro sign and curly quotes.
        {Bytes({'a', 0x80, 0x93, 0xE9}), QStringLiteral("a\u20ac\u201c\u00e9")},
        // A truncated UTF-16 file loses only its last odd byte.
        {Bytes({0xFF, 0xFE, 'a', 0, 'b'}), QStringLiteral("a")},
        {QByteArray(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeText(c.bytes), c.text) << c.bytes.toHex().data();
}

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

TEST(EncodeWindows1252, RoundTripsAndMarksMissingCharacters) {
    const QString text = QStringLiteral("a\u20ac\u00e9\u4e2d");
    EXPECT_EQ(EncodeWindows1252(text), Bytes({'a', 0x80, 0xE9, '?'}));
    EXPECT_EQ(DecodeText(EncodeWindows1252(QStringLiteral("\u2122x"))), QStringLiteral("\u2122x"));
}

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
