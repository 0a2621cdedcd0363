// File, folder and INI commands run as scripts on temporary folders: results, sentinel values
// and messages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <optional>

#include "tests/support/testengine.h"

namespace {

// Each test gets one TestEngine with a temporary folder, t.dir. The helpers read and write files
// there and turn the engine's captured output and message boxes into strings.
class FileCommands : public ::testing::Test {
protected:
    // Runs a script in which "@" stands for the temporary folder.
    void run(const char* script) {
        // Clearing output and boxes first makes out() and errors() cover only this script, so one
        // test can run several scripts in turn.
        t.host.output.clear();
        t.host.boxes.clear();
        // The script is prefixed with U+FEFF, so every script here also runs behind a byte order
        // mark. Every "@" is replaced, so no script here can hold a literal "@".
        t.run(u'\uFEFF' + QString::fromUtf8(script).replace(u'@', t.dir.path()));
    }
    QString out() const { return t.host.output; }
    QStringList errors() const {
        QStringList messages;
        // Each box is cut after its first " - ", so "Line: 3 - Missing x" becomes "Missing x". A
        // box with no " - " loses only its first two characters, because indexOf returns -1 and -1
        // + 3 is 2.
        for (const QString& box : t.host.boxes)
            messages << box.mid(box.indexOf(QLatin1String(" - ")) + 3);
        return messages;
    }
    // rel may hold subfolders, as in "d/sub/x.txt".
    QString p(const QString& rel) const { return t.dir.filePath(rel); }
    void put(const QString& rel, const QByteArray& bytes) {
        // Parent folders are made first so nested paths work. A failed open ends only this helper,
        // not the test.
        QDir().mkpath(QFileInfo(p(rel)).path());
        QFile f(p(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString& rel) const {
        QFile f(p(rel));
        // A file that cannot be opened reads as "<missing>", so tests can compare contents without
        // a separate exists check.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Builds little-endian UTF-16: an optional FF FE mark, then each 16-bit unit with its low byte
    // first, so "a" becomes 61 00.
    static QByteArray Utf16(const QString& text, bool bom = true) {
        QByteArray out = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
        for (const QChar c : text) {
            out.append(char(c.unicode() & 0xFF));
            out.append(char(c.unicode() >> 8));
        }
        return out;
    }

    TestEngine t;
};

TEST_F(FileCommands, ReadLnAcrossEncodingsAndLineBreaks) {
    put("crlf.txt", "one\r\ntwo\r\n");
    put("lf.txt", "one\ntwo");
    put("cr.txt", "one\rtwo\r\r");
    put("ansi.txt", "caf\xE9\r\n\x80uro");
    put("utf8.txt",
        "\xEF\xBB\xBF"
        "caf\xC3\xA9\nzwei\n");
    put("wide.txt", Utf16(QString::fromUtf8("\u4e2d\r\nzwei\r\n")));
    put("empty.txt", "");
    put("bare.txt", "caf\xC3\xA9\r\n\xE2\x82\xACuro");  // UTF-8 without a mark
    put("mixed.txt", "caf\xC3\xA9\r\n\xE9");            // not valid UTF-8 as a whole
    // The byte that makes the file Windows-1252 lies far past the line asked for.
    put("late.txt", "\xC3\xA4\r\n" + QByteArray(3 << 20, 'x') + "\r\n\xE9");
    const struct {
        const char* file;
        const char* line;
        const char* expected;
    } cases[] = {
        {"crlf.txt", "2", "two"},
        {"crlf.txt", "3", "##EOF##"},
        {"lf.txt", "2", "two"},
        {"lf.txt", "3", "##EOF##"},
        {"cr.txt", "2", "two"},
        {"cr.txt", "3", ""},
        {"cr.txt", "4", "##EOF##"},
        {"ansi.txt", "1", "caf\u00e9"},
        {"ansi.txt", "2", "\u20acuro"},
        {"ansi.txt", "0", ""},
        {"ansi.txt", "-1", ""},
        {"utf8.txt", "1", "caf\u00e9"},
        {"utf8.txt", "0", "##ERR## - Code : -1"},
        {"bare.txt", "1", "caf\u00e9"},
        {"bare.txt", "2", "\u20acuro"},
        {"bare.txt", "0", ""},
        {"mixed.txt", "1", "caf\u00c3\u00a9"},
        {"mixed.txt", "2", "\u00e9"},
        {"late.txt", "1", "\u00c3\u00a4"},
        {"wide.txt", "1", "\u4e2d"},
        {"wide.txt", "2", "zwei"},
        {"wide.txt", "3", "##EOF##"},
        {"empty.txt", "1", "##EOF##"},
        {"crlf.txt", "x", "##NOFILE##"},
        {"crlf.txt", "", "##NOFILE##"},
        {"crlf.txt", "1.0", "##NOFILE##"},
        {"missing.txt", "1", "##NOFILE##"},
        {".", "1", "##NOFILE##"},
    };
    for (const auto& c : cases) {
        // The line number goes through the variable n, so an empty or odd value reaches ReadLn
        // unchanged. .arg fills the line as %1 and the file as %2.
        const QString script = QStringLiteral("Let>n=%1\nReadLn>@/%2,%n%,r\nSOWrite>[%r%]")
                                   .arg(QLatin1String(c.line), QLatin1String(c.file));
        run(script.toUtf8().constData());
        // The brackets tell an empty result apart from missing output.
        EXPECT_EQ(out(), u'[' + QString::fromUtf8(c.expected) + u']') << c.file << " " << c.line;
    }
}

TEST_F(FileCommands, ReadLnFindsLinesAcrossLargeBlocks) {
    // Line breaks straddle the reader's block boundaries.
    QByteArray big;
    // Every third line ends in LF alone and the others in CRLF, so breaks of both kinds fall at
    // changing offsets.
    for (int i = 1; i <= 300000; ++i)
        big += "line " + QByteArray::number(i) + (i % 3 ? "\r\n" : "\n");
    put("big.txt", big);
    // The UTF-16 copy holds the same text in twice the bytes, which moves every break to other
    // block offsets.
    put("bigwide.txt", Utf16(QString::fromLatin1(big)));
    for (const char* file : {"big.txt", "bigwide.txt"}) {
        run(QStringLiteral("ReadLn>@/%1,299999,r\nSOWrite>%r%|\nReadLn>@/%1,300001,r\nSOWrite>%r%")
                .arg(QLatin1String(file))
                .toUtf8()
                .constData());
        EXPECT_EQ(out(), "line 299999|##EOF##") << file;
    }
}

TEST_F(FileCommands, WriteLnKeepsTheFileEncoding) {
    // A new file is UTF-8 unless UTF-16 is asked for; an existing one keeps its encoding.
    const struct {
        const char* name;
        std::optional<QByteArray> before;  // nothing: no file
        const char* encoding;              // WLN_ENCODING
        QByteArray after;
    } cases[] = {
        {"new file", std::nullopt, "", "caf\xC3\xA9 \xE2\x82\xAC\r\n"},
        {"new file, UTF-16", std::nullopt, "UNICODE", Utf16(QString::fromUtf8("café €\r\n"))},
        {"empty file counts as new", QByteArray(), "UNICODE",
         Utf16(QString::fromUtf8("café €\r\n"))},
        {"Windows-1252 file", QByteArray("\xE4\r\n"), "", "\xE4\r\ncaf\xE9 \x80\r\n"},
        {"UTF-8 file without mark", QByteArray("\xC3\xA4\r\n"), "",
         "\xC3\xA4\r\ncaf\xC3\xA9 \xE2\x82\xAC\r\n"},
        {"ASCII file", QByteArray("a\r\n"), "", "a\r\ncaf\xC3\xA9 \xE2\x82\xAC\r\n"},
        {"UTF-8 file with mark",
         QByteArray("\xEF\xBB\xBF"
                    "a\r\n"),
         "UNICODE",
         "\xEF\xBB\xBF"
         "a\r\ncaf\xC3\xA9 \xE2\x82\xAC\r\n"},
        {"UTF-16 file", Utf16("a\r\n"), "", Utf16(QString::fromUtf8("a\r\ncafé €\r\n"))},
    };
    for (const auto& c : cases) {
        // Removing the file first keeps one case's output from becoming the next case's starting
        // file.
        QFile::remove(p("w.txt"));
        if (c.before) put("w.txt", *c.before);
        run(QStringLiteral("Let>WLN_ENCODING=%1\nWriteLn>@/w.txt,r,café €\nSOWrite>%r%")
                .arg(QLatin1String(c.encoding))
                .toUtf8()
                .constData());
        // WriteLn puts 0 into its result variable on success.
        EXPECT_EQ(out(), "0") << c.name;
        EXPECT_EQ(read("w.txt"), c.after) << c.name;
    }

    // A file begun in UTF-16 stays UTF-16 without the setting.
    run("Let>WLN_ENCODING=UNICODE\nWriteLn>@/u.txt,r,\u4e2d\nLet>WLN_ENCODING=\n"
        "Let>WLN_NOCRLF=1\nWriteLn>@/u.txt,r,x\nSOWrite>%r%");
    EXPECT_EQ(out(), "0");
    // WLN_NOCRLF=1 leaves out the line break, so the second write ends the file with a bare "x".
    EXPECT_EQ(read("u.txt"), Utf16(QString::fromUtf8("\u4e2d\r\nx")));

    // %CWD% is expanded inside the written text, and the second WriteLn appends below the first.
    run("WriteLn>@/a.txt,r,%CWD%x\nWriteLn>@/a.txt,r,second\nSOWrite>%r%");
    // The expected bytes use the local file name encoding of the current folder.
    EXPECT_EQ(read("a.txt"), QFile::encodeName(QDir::currentPath()) + "x\r\nsecond\r\n");

    run("WriteLn>@/no/such/dir/x.txt,r,text\nSOWrite>%r%");
    // When the folder is missing, the result variable gets the system error number, here ENOENT.
    EXPECT_EQ(out(), QString::number(ENOENT));
}

TEST_F(FileCommands, ReadFileWholeText) {
    put("ansi.txt", "a\nb\r\n\x80");
    put("wide.txt", Utf16("a\nb"));
    put("utf8.txt", "a\n\xE2\x82\xAC");
    // The Windows-1252 and unmarked UTF-8 files keep their line breaks as written. The UTF-16 file
    // comes back with every line ending in CRLF, the last one included. A missing file gives
    // ##NOFILE##.
    run("ReadFile>@/ansi.txt,r\nSOWrite>[%r%]|\nReadFile>@/wide.txt,r\nSOWrite>[%r%]|\n"
        "ReadFile>@/none.txt,r\nSOWrite>[%r%]|\nReadFile>@/utf8.txt,r\nSOWrite>[%r%]");
    EXPECT_EQ(out(), QString::fromUtf8("[a\nb\r\n\u20ac]|[a\r\nb\r\n]|[##NOFILE##]|[a\n\u20ac]"));
}

TEST_F(FileCommands, EveryTextReaderDecidesTheEncodingAlike) {
    // Without a mark: UTF-8 when the whole file is valid UTF-8, else Windows-1252.
    const struct {
        const char* name;
        QByteArray value;
        const char* text;
    } cases[] = {
        {"ASCII", "plain", "plain"},
        {"UTF-8", "\xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC", "\u00e4\u00f6\u00fc \u20ac"},
        {"Windows-1252", "\xE4\xF6\xFC \x80", "\u00e4\u00f6\u00fc \u20ac"},
        {"UTF-8 then a stray byte", "\xC3\xA4\xE4", "\u00c3\u00a4\u00e4"},
        {"overlong slash", "\xC0\xAF", "\u00c0\u00af"},
        {"encoded surrogate", "\xED\xA0\x80", "\u00ed\u00a0\u20ac"},
    };
    // Each case writes the same bytes into a text file, an INI value, a CSV cell, an included
    // script and a whole script, and every reader must decode them alike.
    for (const auto& c : cases) {
        put("v.txt", c.value);
        put("v.ini", "[s]\r\nk=" + c.value);
        put("v.csv", c.value + ",x\r\n");
        put("v.inc", "Let>i=" + c.value + "\r\n");
        put("main.scp", "Let>m=" + c.value + "\r\nSOWrite>%m%");
        // d_1_0 holds the CSV value written before ",x", and i is set by the included file.
        run("ReadLn>@/v.txt,1,a\nReadFile>@/v.txt,b\nReadIniFile>@/v.ini,s,k,c\n"
            "CSVFileToArray>@/v.csv,d\nInclude>@/v.inc\nSOWrite>%a%|%b%|%c%|%d_1_0%|%i%");
        const QString text = QString::fromUtf8(c.text);
        // All five readers must give the same text, joined by "|".
        EXPECT_EQ(out(), QStringList(5, text).join(u'|')) << c.name;
        // Output is cleared so that only the SOWrite of main.scp is compared.
        t.host.output.clear();
        // RunFile loads main.scp from disk, so a whole script file goes through the same decoding.
        t.engine.RunFile(p("main.scp"), QStringLiteral("0"), QStringLiteral("test"));
        EXPECT_EQ(out(), text) << c.name;
    }
}

TEST_F(FileCommands, AppendFileJoinsBytesAndNeverCreatesOnMissingInput) {
    put("a.bin", QByteArray("A\0", 2));
    put("b.bin", "BB");
    // The last AppendFile takes its result name from %name%, so its count goes into other while r
    // keeps the 4 from the command before. A missing source gives -1.
    run("AppendFile>@/a.bin,@/b.bin,@/c.bin,r\nSOWrite>%r%|\n"
        "AppendFile>@/a.bin,@/missing,@/d.bin,r\nSOWrite>%r%|\n"
        "AppendFile>@/a.bin,@/b.bin,@/a.bin,r\nSOWrite>%r%|\n"
        "Let>name=other\nAppendFile>@/b.bin,@/b.bin,@/e.bin,%name%\nSOWrite>%other% %r%");
    // Each 4 matches the size of the joined file: A, a zero byte and BB.
    EXPECT_EQ(out(), "4|-1|4|4 4");
    EXPECT_EQ(read("c.bin"), QByteArray("A\0BB", 4));
    EXPECT_EQ(read("a.bin"), QByteArray("A\0BB", 4));  // the target may be a source
    // A failing source leaves no target behind.
    EXPECT_FALSE(QFileInfo::exists(p("d.bin")));
}

TEST_F(FileCommands, GetFileListOrderTypesAndDelimiters) {
    put("d/a.txt", "");
    put("d/b.txt", "");
    put("d/c.log", "");
    put("d/sub/x.txt", "");
    QDir(p(".")).mkpath("d/sub2");
    put("u/ab.txt", "");
    put("u/a_b.txt", "");
    put("u/B.txt", "");
    run("GetFileList>@/u/*,r\nSOWrite>%r%|\n");  // "_" sorts after the letters, case aside
    // Results come in descending name order with case ignored: B, then a_b, then ab, joined by
    // ";".
    EXPECT_EQ(out(), p("u/B.txt") + ";" + p("u/a_b.txt") + ";" + p("u/ab.txt") + "|");
    // A backslash path works like a slash one. The third argument "##" replaces ";" as the
    // delimiter, GFL_TYPE=1 lists only the folders sub2 and sub, and no match gives an empty
    // string.
    run("GetFileList>@/d/*.txt,r\nSOWrite>%r%|\n"
        "GetFileList>@\\d\\*.*,r,##\nSOWrite>%r%|\n"
        "Let>GFL_TYPE=1\nGetFileList>@/d/*,r\nSOWrite>%r%|\n"
        "GetFileList>@/d/*.none,r\nSOWrite>[%r%]");
    const QString d = p("d");
    EXPECT_EQ(out(), d + "/b.txt;" + d + "/a.txt|" + d + "/c.log##" + d + "/b.txt##" + d +
                         "/a.txt|" + d + "/sub2;" + d + "/sub|[]");
}

TEST_F(FileCommands, CountFilesWithSubfoldersAndHiddenFiles) {
    put("c/a.txt", "");
    put("c/.hidden.txt", "");
    put("c/b.log", "");
    put("c/s/t/deep.txt", "");
    put("c/s.txt/inner.txt", "");  // a folder matching the mask is not counted
    // With 1 as the third argument, files in subfolders at any depth are counted too.
    run("CountFiles>@/c/*.txt,n,0\nSOWrite>%n%|\nCountFiles>@/c/*.txt,n,1\nSOWrite>%n%|\n"
        "CountFiles>@/c/,n,0\nSOWrite>%n%|\nCountFiles>@/none/*.txt,n,1\nSOWrite>%n%");
    // Hidden files count, so "*.txt" finds a.txt and .hidden.txt (2). Subfolders add deep.txt and
    // s.txt/inner.txt (4). "@/c/" counts all three files of c, and a missing folder gives 0.
    EXPECT_EQ(out(), "2|4|3|0");
}

TEST_F(FileCommands, SizesDatesAndPathParts) {
    put("f.txt", "12345");
    QFile f(p("f.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // A fixed modification time makes the FileDate and FileTime results exact.
    const QDateTime when(QDate(2010, 9, 29), QTime(9, 7, 3));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    f.close();
    run("FileSize>@/f.txt,s\nFileSize>@/*.txt,w\nFileSize>@/x.txt,m\nFileDate>@/f.txt,d\n"
        "FileTime>@/f.txt,t\nFileDate>@,dd\nSOWrite>%s% %w% %m% %d% %t% %dd%");
    // FileSize accepts a wildcard that matches one file. FileDate gives yyyymmdd and FileTime
    // gives hhmmss. A missing file, or a folder given to FileDate, gives "File Not Found".
    EXPECT_EQ(out(), "5 5 File Not Found 20100929 090703 File Not Found");
    // ExtractFilePath keeps the trailing separator. ExtractFileExt returns from the last dot, dot
    // included, so ".profile" is all extension.
    const struct {
        const char* path;
        const char* name;
        const char* folder;
        const char* ext;
    } cases[] = {
        {"/a/b/c.tar.gz", "c.tar.gz", "/a/b/", ".gz"},
        {"c:\\dir\\file.txt", "file.txt", "c:\\dir\\", ".txt"},
        {"noext", "noext", "", ""},
        {"/a.b/noext", "noext", "/a.b/", ""},
        {"dir/", "", "dir/", ""},
        {"C:file.txt", "file.txt", "C:", ".txt"},            // a drive ends the folder part
        {"/data/10:30.log", "10:30.log", "/data/", ".log"},  // other colons are in names
        {"/data/.profile", ".profile", "/data/", ".profile"},
    };
    for (const auto& c : cases) {
        run(QStringLiteral("ExtractFileName>%1,n\nExtractFilePath>%1,p\nExtractFileExt>%1,e\n"
                           "SOWrite>%n%|%p%|%e%")
                .arg(QLatin1String(c.path))
                .toUtf8()
                .constData());
        EXPECT_EQ(out(), QStringLiteral("%1|%2|%3").arg(c.name, c.folder, c.ext)) << c.path;
    }
}

TEST_F(FileCommands, FoldersAndTheirMessages) {
    const QString before = QDir::currentPath();
    run("CreateDir>@/new\nCreateDir>@/x/y\nChangeDirectory>@/new\nSOWrite>%CWD%|\n"
        "ChangeDirectory>@/nowhere");
    // ChangeDirectory changes the process's current folder, so it is restored at once and later
    // tests don't run inside the temporary folder.
    QDir::setCurrent(before);
    EXPECT_EQ(out(), p("new") + "|");
    EXPECT_FALSE(QFileInfo::exists(p("x")));  // only one level is created
    // Only ChangeDirectory to a missing folder gives a message; the failed two-level CreateDir
    // stays silent.
    EXPECT_EQ(errors(), QStringList{"Directory " + p("nowhere") + " Does Not Exist."});
}

TEST_F(FileCommands, CopyMoveRenameDeleteFromScripts) {
    put("a.txt", "new");
    put("t/a.txt", "old");
    // t already holds a.txt, so the first copy lands as "a - Copy.txt". CF_OVERWRITE=1 then lets
    // the copy into u replace u/a.txt, and the renamed copy is moved twice before t is deleted.
    run("CopyFile>@/a.txt,@/t\nLet>CF_OVERWRITE=1\nCopyFolder>@/t,@/u\nCopyFile>@/a.txt,@/u\n"
        "RenameFile>@/u/a - Copy.txt,b.txt\nMoveFile>@/u/b.txt,@/moved.txt\n"
        "Let>MF_RENAME=1\nMoveFile>@/moved.txt,@/renamed.txt\nDeleteFolder>@/t");
    EXPECT_EQ(read("u/a.txt"), "new");
    EXPECT_EQ(read("renamed.txt"), "new");
    EXPECT_FALSE(QFileInfo::exists(p("t")));
    EXPECT_FALSE(QFileInfo::exists(p("moved.txt")));
    EXPECT_TRUE(errors().isEmpty()) << errors().join("; ").toStdString();

    // The handlers are called directly with a fresh store and a single path, and each reports its
    // own missing parameter.
    tVarArray vars = t.freshStore();
    for (const char* handler : {"msCopyFile", "msMoveFile", "msRenameFile"})
        t.engine.ExecProcByName(handler, p("a.txt"), vars);
    EXPECT_EQ(errors(),
              QStringList({"CopyFile has Missing Parameter.", "MoveFile has Missing Parameter.",
                           "RenameFile has Missing Parameter."}));
}

TEST_F(FileCommands, TimeAndDateStampLines) {
    const QDateTime now(QDate(2026, 3, 1), QTime(14, 5, 9, 42));
    // setClock fixes "now" so the stamps are exact.
    t.engine.context().setClock([now] { return now; });
    run("TimeStamp>@/log.txt,started\nDateStamp>@/log.txt,done, really");
    // TimeStamp writes hh:mm:ss:zzz and DateStamp puts yyyy-mm-dd: in front. Everything after the
    // comma that follows the file name is the text, commas included, and each line ends in CRLF.
    EXPECT_EQ(read("log.txt"),
              "14:05:09:042 - started\r\n2026-03-01:14:05:09:042 - done, really\r\n");
    run("TimeStamp>@/no/such/log.txt,x");
    ASSERT_EQ(errors().size(), 1);
    // A file that cannot be opened gives a message that names it.
    EXPECT_TRUE(errors()[0].startsWith("Cannot open file \"" + p("no/such/log.txt") + "\"."));
}

TEST_F(FileCommands, IniCommands) {
    put("s.ini", "; keep\r\n[Main]\r\nName=Old\r\n");
    // Section and key match regardless of case, a value may hold commas, and editing a missing
    // section appends it.
    run("ReadIniFile>@/s.ini,main,NAME,v\nSOWrite>%v%|\n"
        "EditIniFile>@/s.ini,Main,Name,New, with comma\nEditIniFile>@/s.ini,Next,k,1\n"
        "ReadIniFile>@/s.ini,Main,name,v\nSOWrite>%v%|\nReadIniFile>@/s.ini,Main,none,v\n"
        "SOWrite>[%v%]|\n"
        "ReadIniFile>@/s.ini,Main,,v\nEditIniFile>,Main,k,v\nReadIniFile>@/x.ini,Main,k,v\n"
        "EditIniFile>@/x.ini,Main,k,v");
    // A missing key gives an empty value. The last four commands give one message each and no
    // output.
    EXPECT_EQ(out(), "Old|New, with comma|[]|");
    // The comment line and the line order survive the edits.
    EXPECT_EQ(read("s.ini"), "; keep\r\n[Main]\r\nName=New, with comma\r\n[Next]\r\nk=1\r\n");
    EXPECT_EQ(errors(),
              QStringList({"Error in ReadIniFile command.", "Error in EditIniFile command.",
                           "Ini file in ReadIniFile does not exist.",
                           "Ini file in EditIniFile does not exist."}));
    // EditIniFile on a missing file does not create it.
    EXPECT_FALSE(QFileInfo::exists(p("x.ini")));
}

TEST_F(FileCommands, IfFileChangedComparesDays) {
    put("today.txt", "");
    put("old.txt", "");
    QFile f(p("old.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The old file is dated ten days back.
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-10),
                              QFileDevice::FileModificationTime));
    f.close();
    // Going by the cases, today.txt counts as 0 days and old.txt as 10. A spec that is not a
    // number takes the no branch.
    const struct {
        const char* file;
        const char* spec;
        bool expected;
    } cases[] = {
        {"today.txt", "<1", true},  {"today.txt", "0", true},  {"today.txt", "=0", true},
        {"today.txt", ">7", false}, {"old.txt", ">7", true},   {"old.txt", "10", true},
        {"old.txt", "<11", true},   {"old.txt", "<10", false}, {"old.txt", "x", false},
    };
    for (const auto& c : cases) {
        // The yes branch exits, so each run writes exactly one word.
        run(QStringLiteral("IfFileChanged>@/%1,%2,yes,no\nLabel>yes\nSOWrite>yes\nExit\n"
                           "Label>no\nSOWrite>no")
                .arg(QLatin1String(c.file), QLatin1String(c.spec))
                .toUtf8()
                .constData());
        EXPECT_EQ(out(), c.expected ? "yes" : "no") << c.file << " " << c.spec;
    }
    // The label can come from a variable. A missing file gives a message, and the script then goes
    // on at the next line without jumping.
    run("Let>lab=fresh\nIfFileChanged>@/today.txt,0,%lab%\nSOWrite>no\nLabel>fresh\nSOWrite>f|\n"
        "IfFileChanged>@/missing.txt,0,x\nSOWrite>after\nLabel>x");
    EXPECT_EQ(out(), "f|after");
    EXPECT_EQ(errors(), QStringList{"File specifed in IfFileChangedSince is not valid."});
}

}  // namespace
