// The registry store: REGEDIT4 files read and written exactly, hand-written and damaged files,
// atomic replacement, concurrent writers in separate processes, and the registry commands.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/regstore.h"
#include "tests/support/tempconfig.h"
#include "tests/support/testengine.h"

namespace {

using namespace tl::reg;

// Opening a missing or unreadable file yields the marker "<missing>" instead of an empty array, so
// a comparison with expected contents fails visibly rather than matching an empty file.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Truncate makes the given bytes the whole file, so a hand-written or damaged file is never mixed
// with earlier contents.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Each test gets its own config home, so the store folder starts empty and tests cannot see one
// another's files; hkcu() is the file that holds the HKEY_CURRENT_USER root, and each root is kept
// in a file named after it.
class RegStoreTest : public ::testing::Test {
protected:
    QString folder() const { return config.storeFolder(); }
    QString hkcu() const { return folder() + "/HKEY_CURRENT_USER.reg"; }

    ScopedConfigHome config;
    // A reference into config's temporary folder, used for files kept outside the store; it is
    // declared after config because members are initialized in declaration order, so config.dir
    // already exists when the reference binds.
    QTemporaryDir& dir = config.dir;
};

// Values that test every corner of the text form.
const std::vector<std::pair<QString, RegValue>>& TrickyValues() {
    // Built once and shared. The default value (empty name) and a value literally named "@" must
    // stay distinct; names hold quotes, backslashes, tabs, '=', brackets and characters outside
    // the BMP; strings hold CR/LF and embedded NULs; DWORD covers 0 and the maximum; binary covers
    // empty, short and 300 bytes; Raw keeps types with no helper as raw bytes.
    static const std::vector<std::pair<QString, RegValue>> values = {
        {"", RegValue::String("the default value")},
        {"plain", RegValue::String("C:\\Program Files\\x")},
        {"quotes \"and\" \\slashes\\", RegValue::String("say \"hi\" \\")},
        {"empty", RegValue::String("")},
        {"lines", RegValue::String("one\r\ntwo\nthree\r")},
        {"nul", RegValue::String(QString("a") + QChar(0) + "b" + QChar(0))},
        {"tab\tname = x", RegValue::String("\ttabbed\t")},
        {QString::fromUtf16(u"\u00e9t\u00e9 \u6f22 \U0001F600"),
         RegValue::String(QString::fromUtf16(u"\u20ac \u00ff \U0001F600"))},
        {"[brackets]", RegValue::String("]")},
        {"@", RegValue::String("@")},
        {"expand", RegValue::Expand("%HOME%/bin;\u00e9")},
        {"zero", RegValue::DWord(0)},
        {"max", RegValue::DWord(0xFFFFFFFF)},
        {"binary", RegValue::Binary(QByteArray("\x00\x0a\xff", 3))},
        {"nothing", RegValue::Binary({})},
        {"long", RegValue::Binary(QByteArray(300, '\x5a'))},
        {"qword", RegValue::Raw(RegType::QWord, QByteArray("\1\2\3\4\5\6\7\x08", 8))},
        {"multi", RegValue::Raw(RegType::MultiString, QByteArray("a\0b\0\0", 5))},
        {"none", RegValue::Raw(RegType::None, {})},
    };
    return values;
}

// The first store lives only inside the block, so the fresh store has nothing to go on but the
// file it finds.
TEST_F(RegStoreTest, EveryValueSurvivesTheFile) {
    {
        RegStore store(folder());
        for (const auto& [name, value] : TrickyValues())
            ASSERT_TRUE(store.writeValue(Root::CurrentUser, "Software\\Test", name, value));
        // A key with no values must survive too, since a section header is its only trace in the
        // file.
        ASSERT_TRUE(store.createKey(Root::CurrentUser, "Software\\Test\\Empty"));
    }
    RegStore fresh(folder());
    for (const auto& [name, value] : TrickyValues()) {
        const std::optional<RegValue> read =
            fresh.readValue(Root::CurrentUser, "Software\\Test", name);
        ASSERT_TRUE(read) << name.toStdString();
        EXPECT_TRUE(*read == value) << name.toStdString();
    }
    // The path is looked up in different case on purpose: key lookup ignores case.
    EXPECT_TRUE(fresh.keyExists(Root::CurrentUser, "software\\TEST\\empty"));
    // An equal count shows that nothing was merged or duplicated, for example "" and "@" remaining
    // two separate values.
    EXPECT_EQ(fresh.valueNames(Root::CurrentUser, "Software\\Test").size(),
              qsizetype(TrickyValues().size()));
}

// The expected bytes pin the format: REGEDIT4 header, CRLF endings, a blank line after each
// section, a section for every parent key even with no values, parents before children, values in
// insertion order, the default written as @, quotes and backslashes escaped, DWORD as eight
// lowercase hex digits (42 -> 0000002a), binary as comma-separated hex.
TEST_F(RegStoreTest, FileIsPlainRegedit4) {
    RegStore store(folder());
    store.writeValue(Root::CurrentUser, "Software\\Veldane\\TLoom12", "StartMin",
                     RegValue::String("1"));
    store.writeValue(Root::CurrentUser, "Software\\Veldane\\TLoom12", "Size", RegValue::DWord(42));
    store.writeValue(Root::CurrentUser, "Software\\Veldane", "", RegValue::String("a\"b\\c"));
    store.writeValue(Root::CurrentUser, "Software\\Veldane", "Bin",
                     RegValue::Binary(QByteArray("\x0a\xff", 2)));
    EXPECT_EQ(ReadAll(hkcu()),
              "REGEDIT4\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software]\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Veldane]\r\n"
              "@=\"a\\\"b\\\\c\"\r\n"
              "\"Bin\"=hex:0a,ff\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Veldane\\TLoom12]\r\n"
              "\"StartMin\"=\"1\"\r\n"
              "\"Size\"=dword:0000002a\r\n\r\n");
    // The store file must not be readable by group or others.
    EXPECT_EQ(QFileInfo(hkcu()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    // A root that holds no data gets no file at all.
    EXPECT_FALSE(QFile::exists(folder() + "/HKEY_LOCAL_MACHINE.reg"));
}

// A second write whose key and name differ only in case updates the same value, and listings keep
// the spelling of the first write.
TEST_F(RegStoreTest, NamesAreCaseInsensitiveAndKeepTheirFirstSpelling) {
    RegStore store(folder());
    store.writeValue(Root::CurrentUser, "Software\\Mixed", "PauseKeyID", RegValue::String("a"));
    store.writeValue(Root::CurrentUser, "SOFTWARE\\mixed", "pausekeyid", RegValue::String("b"));
    EXPECT_EQ(store.subkeyNames(Root::CurrentUser, ""), QStringList{"Software"});
    EXPECT_EQ(store.valueNames(Root::CurrentUser, "software\\MIXED"), QStringList{"PauseKeyID"});
    // Leading and trailing backslashes in the key path are ignored, and the name matches in any
    // case; the value is known to exist here, so dereferencing the optional is fine.
    EXPECT_EQ(store.readValue(Root::CurrentUser, "\\Software\\Mixed\\", "PauseKeyId")->text, "b");
}

// deleteKey removes the key with everything under it and matches case-insensitively; the root
// itself (empty path) cannot be deleted; a name containing a line break is refused, because it
// cannot be written as one line of the file.
TEST_F(RegStoreTest, DeletesKeysWithSubkeysAndValues) {
    RegStore store(folder());
    store.writeValue(Root::LocalMachine, "A\\B\\C", "v", RegValue::DWord(1));
    store.writeValue(Root::LocalMachine, "A", "keep", RegValue::DWord(2));
    EXPECT_TRUE(store.deleteKey(Root::LocalMachine, "a\\b"));
    EXPECT_FALSE(store.keyExists(Root::LocalMachine, "A\\B\\C"));
    EXPECT_TRUE(store.keyExists(Root::LocalMachine, "A"));
    EXPECT_FALSE(store.deleteKey(Root::LocalMachine, "")) << "a root cannot be deleted";
    EXPECT_TRUE(store.deleteValue(Root::LocalMachine, "A", "KEEP"));
    EXPECT_FALSE(store.readValue(Root::LocalMachine, "A", "keep"));
    EXPECT_FALSE(store.writeValue(Root::LocalMachine, "A", "line\nbreak", RegValue::DWord(1)));
    // A fresh store proves the deletions reached the file: A remains, but now has neither subkeys
    // nor values.
    RegStore fresh(folder());
    EXPECT_EQ(fresh.subkeyNames(Root::LocalMachine, "A"), QStringList{});
    EXPECT_EQ(fresh.valueNames(Root::LocalMachine, "A"), QStringList{});
}

// Two stores on one folder: each write is merged with what the other wrote, so mine's write of w
// does not lose theirs' v=2, and each read reflects the file as it is now.
TEST_F(RegStoreTest, SeesChangesMadeByOthers) {
    RegStore mine(folder()), theirs(folder());
    mine.writeValue(Root::Users, "K", "v", RegValue::String("1"));
    EXPECT_EQ(theirs.readValue(Root::Users, "K", "v")->text, "1");
    theirs.writeValue(Root::Users, "K", "v", RegValue::String("2"));
    mine.writeValue(Root::Users, "K", "w", RegValue::String("3"));
    EXPECT_EQ(mine.readValue(Root::Users, "K", "v")->text, "2");
    EXPECT_EQ(theirs.readValue(Root::Users, "K", "w")->text, "3");
    QFile::remove(folder() + "/HKEY_USERS.reg");
    // After the file is deleted, the key is gone for a store that had already read it.
    EXPECT_FALSE(mine.keyExists(Root::Users, "K"));
}

// Hand-written forms that must load: a comment before the header, LF endings, a lowercase root,
// spaces around '=', unpadded dword (FF -> 255), hex(2) as UTF-16LE (25,00 -> "%"), a hex line
// continued by a trailing backslash, "=-" deleting an earlier value, and a byte that is not UTF-8
// (0xE9 -> é).
TEST_F(RegStoreTest, HandWrittenFilesAreAccepted) {
    QDir().mkpath(folder());
    WriteAll(hkcu(),
             "; written by hand\n"
             "REGEDIT4\n"
             "\n"
             "[hkey_current_user\\Software\\Hand]\n"
             "@=\"default\"\n"
             "\"Path\"=\"C:\\temp\\x\"\n"  // single backslashes stand for themselves
             "\"Num\" = dword:FF\n"
             "\"Exp\"=hex(2):25,00\n"
             "\"Long\"=hex:01,02,\\\n"
             "    03,04\n"
             "\"Gone\"=\"x\"\n"
             "\"Gone\"=-\n"
             "\"Ansi\"=\"caf\xe9\"\n"
             "[HKEY_CURRENT_USER\\Software\\Hand\\Sub]\n");
    // Stderr is captured so the test can demand that none of these forms produced a warning.
    testing::internal::CaptureStderr();
    RegStore store(folder());
    EXPECT_EQ(store.readValue(Root::CurrentUser, "Software\\Hand", "")->text, "default");
    EXPECT_EQ(store.readValue(Root::CurrentUser, "Software\\Hand", "Path")->text, "C:\\temp\\x");
    EXPECT_EQ(store.readValue(Root::CurrentUser, "Software\\Hand", "Num")->number, 255u);
    EXPECT_TRUE(*store.readValue(Root::CurrentUser, "Software\\Hand", "Exp") ==
                RegValue::Expand("%"));
    EXPECT_EQ(store.readValue(Root::CurrentUser, "Software\\Hand", "Long")->bytes,
              QByteArray("\1\2\3\4"));
    EXPECT_FALSE(store.readValue(Root::CurrentUser, "Software\\Hand", "Gone"));
    EXPECT_EQ(store.readValue(Root::CurrentUser, "Software\\Hand", "Ansi")->text,
              QString::fromUtf16(u"caf\u00e9"));
    EXPECT_TRUE(store.keyExists(Root::CurrentUser, "Software\\Hand\\Sub"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A UTF-16 file behind an FF FE byte-order mark, in the version 5 header form; the hex(2) bytes
// decode as UTF-16LE to "%USER%" followed by U+20AC (ac,20), with the trailing 00,00 terminator
// dropped.
TEST_F(RegStoreTest, VersionFiveExportsInUtf16AreAccepted) {
    QDir().mkpath(folder());
    const QString text = QString::fromUtf16(
        u"Windows Registry Editor Version 5.00\r\n\r\n"
        u"[HKEY_CURRENT_USER\\Control Panel\\Mouse]\r\n"
        u"\"SwapMouseButtons\"=\"1\"\r\n"
        u"\"Exp\"=hex(2):25,00,55,00,53,00,45,00,52,00,25,00,ac,20,00,00\r\n");
    QByteArray bytes("\xFF\xFE");
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    WriteAll(hkcu(), bytes);
    RegStore store(folder());
    EXPECT_EQ(store.readValue(Root::CurrentUser, "Control Panel\\Mouse", "SwapMouseButtons")->text,
              "1");
    EXPECT_TRUE(*store.readValue(Root::CurrentUser, "Control Panel\\Mouse", "Exp") ==
                RegValue::Expand(QString::fromUtf16(u"%USER%\u20ac")));
    // Rewritten in UTF-8 under the same header, whose hex(2) data stays UTF-16.
    store.writeValue(Root::CurrentUser, "Control Panel\\Mouse", "New", RegValue::Expand("x"));
    // The rewrite keeps the header it found, and encodes hex(2) data as UTF-16LE plus a two-byte
    // terminator ('x' -> 78,00,00,00).
    EXPECT_TRUE(ReadAll(hkcu()).startsWith("Windows Registry Editor Version 5.00\r\n"));
    EXPECT_TRUE(ReadAll(hkcu()).contains("\"New\"=hex(2):78,00,00,00\r\n"));
    RegStore fresh(folder());
    EXPECT_TRUE(*fresh.readValue(Root::CurrentUser, "Control Panel\\Mouse", "Exp") ==
                RegValue::Expand(QString::fromUtf16(u"%USER%\u20ac")));
}

TEST_F(RegStoreTest, DamagedFileLoadsWhatItCanAndKeepsTheRest) {
    QDir().mkpath(folder());
    const QByteArray damaged =
        "REGEDIT4\r\n\r\n"
        "\"orphan\"=\"before any key\"\r\n"
        "[HKEY_CURRENT_USER\\Good]\r\n"
        "\"a\"=\"1\"\r\n"
        "\"bad\"=dword:xyz\r\n"
        "garbage \xff\xfe line\r\n"
        "; a comment\r\n"
        "\"b\"=\"2\"\r\n"
        "[HKEY_CURRENT_USER\\Broken\r\n"
        "\"c\"=\"3\"\r\n"
        "[HKEY_LOCAL_MACHINE\\Elsewhere]\r\n"
        "\"d\"=\"4\"\r\n"
        "[HKEY_CURRENT_USER\\Good\\Child]\r\n"
        "\"e\"=hex:01,\\\r\n";
    WriteAll(hkcu(), damaged);
    testing::internal::CaptureStderr();
    RegStore store(folder());
    EXPECT_EQ(store.readValue(Root::CurrentUser, "Good", "a")->text, "1");
    EXPECT_EQ(store.readValue(Root::CurrentUser, "Good", "b")->text, "2");
    EXPECT_TRUE(store.keyExists(Root::CurrentUser, "Good\\Child"));
    EXPECT_FALSE(store.readValue(Root::CurrentUser, "Good", "bad"));
    EXPECT_FALSE(store.keyExists(Root::CurrentUser, "Broken"));
    const QString errors = QString::fromLocal8Bit(testing::internal::GetCapturedStderr());
    for (const char* expected :
         {"line 3: value outside a key", "line 6: bad value: \"bad\"=dword:xyz",
          "line 7: bad value: garbage", "line 10: bad key name", "line 11: in a skipped section",
          "line 12: key of another root", "line 13: in a skipped section", "line 15: bad value"})
        EXPECT_TRUE(errors.contains(expected)) << expected << "\n" << errors.toStdString();
    // Comment lines are expected and are never reported.
    EXPECT_FALSE(errors.contains("comment"));

    // A change rewrites the file with every line it could not read still in it.
    ASSERT_TRUE(store.writeValue(Root::CurrentUser, "Good", "new", RegValue::String("5")));
    const QByteArray rewritten = ReadAll(hkcu());
    // Every line it could not read, even the raw 0xFF 0xFE bytes and the sections it skipped, must
    // survive the rewrite byte for byte after trimming.
    for (const QByteArray& line : damaged.split('\n')) {
        const QByteArray l = line.trimmed();
        if (!l.isEmpty() && l != "REGEDIT4") {
            EXPECT_TRUE(rewritten.contains(l)) << l.constData();
        }
    }
    // Reading the rewritten file gives the same keys and values again.
    testing::internal::CaptureStderr();
    // Stderr is captured again because rereading the kept bad lines reports them once more.
    RegStore again(folder());
    // "new" follows a and b; Broken and Elsewhere never became keys, so Good is still the only key
    // under the root.
    EXPECT_EQ(again.valueNames(Root::CurrentUser, "Good"), (QStringList{"a", "b", "new"}));
    EXPECT_EQ(again.subkeyNames(Root::CurrentUser, ""), (QStringList{"Good"}));
    again.writeValue(Root::CurrentUser, "Good", "newer", RegValue::String("6"));
    testing::internal::GetCapturedStderr();
    // A second rewrite must reproduce the first exactly, with only the newer line added right
    // after "new", so repeated saves do not drift.
    QByteArray expectedAgain = rewritten;
    expectedAgain.replace("\"new\"=\"5\"\r\n", "\"new\"=\"5\"\r\n\"newer\"=\"6\"\r\n");
    EXPECT_EQ(ReadAll(hkcu()), expectedAgain) << "a second rewrite changes only the new value";
}

TEST_F(RegStoreTest, UnreadableFileIsNeverReplaced) {
    // A folder stands where the file should be, so the store can neither read nor replace it.
    QDir().mkpath(hkcu());  // a folder where the file should be
    RegStore store(folder());
    EXPECT_FALSE(store.writeValue(Root::CurrentUser, "K", "v", RegValue::String("1")));
    EXPECT_TRUE(QFileInfo(hkcu()).isDir());
}

// A store whose disk is full.
class FailingStore : public RegStore {
public:
    using RegStore::RegStore;
    // The store starts out failing; a test clears this flag to let writes reach the disk.
    bool fail = true;

protected:
    // Failing here, before the base call, leaves the file and the folder untouched, just as a full
    // disk would.
    bool writeFileAtomically(const QString& path, const QByteArray& data) override {
        return !fail && RegStore::writeFileAtomically(path, data);
    }
};

// A failed save leaves the file exactly as it was but keeps the value in memory; the next
// successful save writes both the held value and the new one, and no temporary "*.reg.*" file is
// left behind.
TEST_F(RegStoreTest, FailedWriteKeepsTheFileAndTheValueInMemory) {
    FailingStore store(folder());
    store.fail = false;
    store.writeValue(Root::CurrentUser, "K", "old", RegValue::String("1"));
    const QByteArray before = ReadAll(hkcu());
    store.fail = true;
    EXPECT_FALSE(store.writeValue(Root::CurrentUser, "K", "new", RegValue::String("2")));
    EXPECT_EQ(ReadAll(hkcu()), before);
    EXPECT_EQ(store.readValue(Root::CurrentUser, "K", "new")->text, "2");
    store.fail = false;
    EXPECT_TRUE(store.writeValue(Root::CurrentUser, "K", "third", RegValue::String("3")));
    RegStore fresh(folder());
    EXPECT_EQ(fresh.valueNames(Root::CurrentUser, "K"), (QStringList{"old", "new", "third"}));
    EXPECT_EQ(QDir(folder()).entryList({"*.reg.*"}, QDir::Files | QDir::Hidden), QStringList{})
        << "no temporary file is left behind";
}

// exportKey writes only the requested subtree (Software\Other is absent) and fails on a missing
// key; importing into a separate store must reproduce every tricky value with no problems
// reported.
TEST_F(RegStoreTest, ExportedFilesImportExactly) {
    RegStore store(folder());
    for (const auto& [name, value] : TrickyValues())
        store.writeValue(Root::CurrentUser, "Software\\Exp\\Deep", name, value);
    store.writeValue(Root::CurrentUser, "Software\\Other", "x", RegValue::DWord(1));
    const QString file = dir.filePath("export.reg");
    ASSERT_TRUE(store.exportKey(Root::CurrentUser, "Software\\Exp", file));
    EXPECT_FALSE(store.exportKey(Root::CurrentUser, "Software\\Missing", file + "2"));
    EXPECT_FALSE(ReadAll(file).contains("Other"));

    QTemporaryDir other;
    RegStore target(other.filePath("taskloom"));
    QStringList problems;
    ASSERT_TRUE(target.importFile(file, &problems));
    EXPECT_EQ(problems, QStringList{});
    for (const auto& [name, value] : TrickyValues())
        EXPECT_TRUE(*target.readValue(Root::CurrentUser, "Software\\Exp\\Deep", name) == value)
            << name.toStdString();

    // Imports apply deletions and may touch several roots.
    WriteAll(dir.filePath("delete.reg"),
             "REGEDIT4\n\n[-HKEY_CURRENT_USER\\Software\\Exp\\Deep]\n"
             "[HKEY_USERS\\.DEFAULT]\n\"u\"=\"1\"\nnonsense\n");
    // "[-...]" deletes a key and its subtree, a file may mix roots, and the unreadable "nonsense"
    // line is reported as a single problem while the import as a whole still succeeds.
    ASSERT_TRUE(target.importFile(dir.filePath("delete.reg"), &problems));
    EXPECT_EQ(problems.size(), 1);
    EXPECT_FALSE(target.keyExists(Root::CurrentUser, "Software\\Exp\\Deep"));
    EXPECT_EQ(target.readValue(Root::Users, ".DEFAULT", "u")->text, "1");
}

// Three processes write different values into the same file at the same time; all keep theirs.
TEST_F(RegStoreTest, ConcurrentWritersKeepEveryValue) {
    // Three helper processes each write this many distinct names into the same store folder, so
    // 120 names are expected, and none may be lost to a write based on an older copy of the file.
    constexpr int kWritesPerProcess = 40;
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const char* name : {"first", "second", "third"}) {
        auto p = std::make_unique<QProcess>();
        p->start(TASKLOOM_REGSTORE_WRITER, {folder(), name, QString::number(kWritesPerProcess)});
        writers.push_back(std::move(p));
    }
    for (auto& p : writers) {
        // Sixty seconds per process; stderr is shown if a writer exits with an error.
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    RegStore store(folder());
    const QStringList names = store.valueNames(Root::CurrentUser, "Shared");
    EXPECT_EQ(names.size(), 3 * kWritesPerProcess);
    for (const char* name : {"first", "second", "third"})
        for (int i = 0; i < kWritesPerProcess; ++i)
            EXPECT_TRUE(names.contains(QStringLiteral("%1-%2").arg(name).arg(i)));
}

// ---- The registry commands ----

class RegCommands : public RegStoreTest {
protected:
    // r is seeded with "unchanged" so the output tells whether RegistryReadKey assigned anything;
    // the multi-argument arg() fills %1 to %3 in a single pass, so percent signs in the arguments
    // are not filled again.
    QString read(const QString& root, const QString& key, const QString& name) {
        t.host.output.clear();
        t.run(QStringLiteral("Let>r=unchanged\nRegistryReadKey>%1,%2,%3,r\nSOWrite>%r%")
                  .arg(root, key, name));
        return t.host.output;
    }
    // The commands act on the shared default store, so the tests read and seed that same store.
    RegStore& store() { return RegStore::Default(); }
    TestEngine t;
};

// Decimal text that fits signed 32 bits (leading spaces and '+' allowed) is stored as a DWORD; '$'
// and '0x' mark hex, a leading '-' negates, and any number of leading zeros is accepted. Text that
// overflows ("2147483648", "$100000000"), has no digits ("0x", "$g"), has a trailing space or a
// leading tab, or is empty stays text. DWORDs read back as signed, so 0xFFFFFFFF shows as -1.
TEST_F(RegCommands, WriteChoosesNumberOrText) {
    const struct {
        const char* data;
        bool asText;  // REG_INTASSTR
        RegValue stored;
        const char* shown;
    } cases[] = {
        {"42", false, RegValue::DWord(42), "42"},
        {"-5", false, RegValue::DWord(quint32(-5)), "-5"},
        {"2147483647", false, RegValue::DWord(0x7FFFFFFF), "2147483647"},
        {"2147483648", false, RegValue::String("2147483648"), "2147483648"},
        {"42a", false, RegValue::String("42a"), "42a"},
        {"-2147483648", false, RegValue::DWord(0x80000000), "-2147483648"},
        {"  +42", false, RegValue::DWord(42), "42"},
        {"42 ", false, RegValue::String("42 "), "42 "},
        {"\t42", false, RegValue::String("\t42"), "\t42"},
        {"$2a", false, RegValue::DWord(42), "42"},
        {"0xFFFFFFFF", false, RegValue::DWord(0xFFFFFFFF), "-1"},
        {"-$10", false, RegValue::DWord(quint32(-16)), "-16"},
        {"$100000000", false, RegValue::String("$100000000"), "$100000000"},
        {"00000000000000000042", false, RegValue::DWord(42), "42"},
        {"$00000000000000000ff", false, RegValue::DWord(255), "255"},
        {"0x", false, RegValue::String("0x"), "0x"},
        {"$g", false, RegValue::String("$g"), "$g"},
        {"", false, RegValue::String(""), ""},
        {"42", true, RegValue::String("42"), "42"},
        {"a,b,c", false, RegValue::String("a,b,c"), "a,b,c"},
    };
    for (const auto& c : cases) {
        // REG_INTASSTR is set on every run; 1 stores even numeric data as text. Data is the last
        // field, so "a,b,c" arrives whole.
        t.run(QStringLiteral("Let>REG_INTASSTR=%1\nRegistryWriteKey>HKEY_CURRENT_USER,"
                             "Software\\Cmd,val,%2")
                  .arg(c.asText ? "1" : "0", c.data));
        // The stored value is checked as well, since read-back alone cannot tell the number 42
        // from the text "42".
        const auto stored = store().readValue(Root::CurrentUser, "Software\\Cmd", "val");
        ASSERT_TRUE(stored) << c.data;
        EXPECT_TRUE(*stored == c.stored) << c.data;
        EXPECT_EQ(read("HKEY_CURRENT_USER", "Software\\Cmd", "val"), c.shown);
    }
}

// Binary reads as uppercase hex with no separators and is cut at 255 bytes (300 bytes -> 510
// characters); expand strings come back as written; QWord and a missing value or key give an empty
// result; a root named in any other spelling is not recognized, and r is left unchanged.
TEST_F(RegCommands, ReadShowsEachType) {
    store().writeValue(Root::LocalMachine, "T", "bin", RegValue::Binary(QByteArray("\x0a\xff", 2)));
    store().writeValue(Root::LocalMachine, "T", "big", RegValue::Binary(QByteArray(300, '\xab')));
    store().writeValue(Root::LocalMachine, "T", "exp", RegValue::Expand("%PATH%"));
    store().writeValue(Root::LocalMachine, "T", "neg", RegValue::DWord(0xFFFFFFFF));
    store().writeValue(Root::LocalMachine, "T", "q", RegValue::Raw(RegType::QWord, "12345678"));
    EXPECT_EQ(read("HKEY_LOCAL_MACHINE", "T", "bin"), "0AFF");
    EXPECT_EQ(read("HKEY_LOCAL_MACHINE", "T", "big"), QString("AB").repeated(255));
    EXPECT_EQ(read("HKEY_LOCAL_MACHINE", "T", "exp"), "%PATH%") << "not expanded";
    EXPECT_EQ(read("HKEY_LOCAL_MACHINE", "T", "neg"), "-1");
    EXPECT_EQ(read("HKEY_LOCAL_MACHINE", "T", "q"), "");
    EXPECT_EQ(read("HKEY_LOCAL_MACHINE", "T", "missing"), "");
    EXPECT_EQ(read("HKEY_LOCAL_MACHINE", "Missing", "bin"), "");
    EXPECT_EQ(read("HKEY_Local_Machine", "T", "bin"), "unchanged") << "roots match exactly";
    EXPECT_EQ(read("HKLM", "T", "bin"), "unchanged");
}

// Every field is resolved from variables first, and data that holds a comma stays whole.
TEST_F(RegCommands, FieldsAreResolvedAndSplitAtCommas) {
    t.run(
        "Let>root=HKEY_USERS\nLet>k=Soft\\Key\nLet>n=Name\nLet>d=x,y\nLet>REG_64=1\n"
        "RegistryWriteKey>%root%,%k%,%n%,%d%\n"
        "RegistryReadKey>%root%,%k%,%n%,out\nSOWrite>%out%");
    EXPECT_EQ(t.host.output, "x,y");
    EXPECT_EQ(store().readValue(Root::Users, "Soft\\Key", "Name")->text, "x,y");
}

// Only "a" is deleted, so the extra ",b" field is ignored. A missing value, a missing key or an
// unknown root shows no message box; RegistryDelKey removes Sub together with Deeper.
TEST_F(RegCommands, DeleteValueAndKey) {
    store().writeValue(Root::CurrentUser, "Del\\Sub\\Deeper", "v", RegValue::String("1"));
    store().writeValue(Root::CurrentUser, "Del", "a", RegValue::String("1"));
    store().writeValue(Root::CurrentUser, "Del", "b", RegValue::String("2"));
    t.run(
        "RegistryDelVal>HKEY_CURRENT_USER,Del,a,b\n"
        "RegistryDelVal>HKEY_CURRENT_USER,Del,missing\n"
        "RegistryDelVal>HKEY_CURRENT_USER,NoKey,b\n"
        "RegistryDelKey>HKEY_CURRENT_USER,Del\\Sub\n"
        "RegistryDelKey>NOT_A_ROOT,Del");
    EXPECT_TRUE(t.host.boxes.isEmpty());
    EXPECT_EQ(store().valueNames(Root::CurrentUser, "Del"), QStringList{"b"});
    EXPECT_EQ(store().subkeyNames(Root::CurrentUser, "Del"), QStringList{});
    EXPECT_FALSE(store().keyExists(Root::CurrentUser, "NoKey")) << "deleting creates nothing";
}

// ---- Environment ----

TEST(EnvVars, SetIsInheritedAndGetIsLimited) {
    // SetEnvVar keeps the comma in its value, and GetEnvVar finds the name in lower case as well.
    // An unset variable reads as empty, and a long value is cut to 254 characters when read, while
    // the environment keeps all 300. The setting reaches the process environment, so a child shell
    // inherits it.
    TestEngine t;
    const QString longValue = QString("v").repeated(300);
    t.run(
        "SetEnvVar>TASKLOOM_TEST_ENV,a,b\n"
        "GetEnvVar>TASKLOOM_TEST_ENV,one\nSOWriteLn>%one%\n"
        "GetEnvVar>taskloom_test_env,folded\nSOWriteLn>%folded%\n"
        "GetEnvVar>TASKLOOM_TEST_UNSET_VAR,none\nSOWriteLn>[%none%]\n"
        "SetEnvVar>TASKLOOM_TEST_LONG," +
        longValue +
        "\n"
        "GetEnvVar>TASKLOOM_TEST_LONG,long\nSOWriteLn>%long%\n"
        "SetEnvVar>BAD=NAME,x");
    EXPECT_EQ(t.host.output, "a,b\na,b\n[]\n" + longValue.left(254) + "\n");
    EXPECT_EQ(qEnvironmentVariable("TASKLOOM_TEST_LONG"), longValue) << "the value itself is whole";
    QProcess child;
    child.start("/bin/sh", {"-c", "printf %s \"$TASKLOOM_TEST_ENV\""});
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.readAllStandardOutput(), "a,b");
    // Both variables are removed so that they do not leak into later tests in the same process.
    qunsetenv("TASKLOOM_TEST_ENV");
    qunsetenv("TASKLOOM_TEST_LONG");
}

}  // namespace
