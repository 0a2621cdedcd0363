// The stream cipher: key set-up, known key streams at each strength, whole files, Base64 and
// inversion, and encrypted scripts run from memory.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "engine/vovadir.h"
#include "tests/support/testengine.h"

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray Pattern(int size) {
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char(i * 7 + i / 256);
    return b;
}

QByteArray Crypt(const QString& key, int strength, QByteArray bytes) {
    TVOVadir c;
    c.key = key;
    c.strength = strength;
    c.CryptText(bytes);
    return bytes;
}

TEST(VOVadir, KeySetUpFoldsTwelveCharacters) {
    struct Case {
        QString key;
        int strength;
        std::uint32_t a, b, c;
    } cases[] = {
        // Four codes below 256 pack with the first in the most significant byte.
        {"abcd", 0, 0x61626364, 0x61626364, 0x61626364},
        // All characters 0: every register folds to 0 and takes its default.
        {"", 0, 0x97263CEA, 0x97263CEA, 0xBED24165},
        {"", 1, 0x97263CEA, 0x5916DBA1, 0x5916DBA1},
        {"", 2, 0x97263CEA, 0x5916DBA1, 0xBED24165},
        {"abcdefgh", 1, 0x61626364, 0x65666768, 0x65666768},
        {"abcdefghijkl", 2, 0x61626364, 0x65666768, 0x696A6B6C},
        // A short key repeats itself up to 12 characters.
        {"xy", 2, 0x78797879, 0x78797879, 0x78797879},
        {"Key", 1, 0x4B65794B, 0x65794B65, 0x65794B65},
        // A code above 255 overlaps its neighbour: 0x61 << 8 | 0x200 = 0x6300.
        {QString::fromUtf16(u"a\u0200cd"), 0, 0x63006364, 0x63006364, 0x63006364},
        // The high byte of the first code is shifted out.
        {QString::fromUtf16(u"\u4100bcd"), 0, 0x00626364, 0x00626364, 0x00626364},
    };
    for (const Case& c : cases) {
        TVOVadir v;
        v.strength = c.strength;
        v.key = c.key;
        v.SetupKey();
        EXPECT_EQ(v.A, c.a) << c.key.toStdString() << " strength " << c.strength;
        EXPECT_EQ(v.B, c.b) << c.key.toStdString() << " strength " << c.strength;
        EXPECT_EQ(v.C, c.c) << c.key.toStdString() << " strength " << c.strength;
        EXPECT_TRUE(v.key.isEmpty()) << "key set-up consumes the key";
    }
}

TEST(VOVadir, ResetDefaultsByStrength) {
    TVOVadir v;
    EXPECT_EQ(v.strength, 0);
    EXPECT_EQ(v.A, 0x97263CEAu);
    EXPECT_EQ(v.B, 0x97263CEAu);
    v.strength = 1;
    v.Reset();
    EXPECT_EQ(v.C, 0x5916DBA1u);
    v.strength = 2;
    v.Reset();
    EXPECT_EQ(v.B, 0x5916DBA1u);
    EXPECT_EQ(v.C, 0xBED24165u);
}

// Vectors worked out from the register rules. "abcd" at strength 0: A = 0x61626364 is even
// twice (bits 0, 0, A = 0x185898D9), then odd: A ^= 0x38A1C098, A |= 0x80000000 keeps it odd,
// so every later bit is 1: key bytes 0x3F, 0xFF, 0xFF... "abcdefgh" at strength 1: the two
// even steps of A step C (c stays 0), then B gives 0,0,0,1,0,1 (B = 0x65666768 shifts to
// 0x0CACCCED, feeds back to 0xDF1EFDC6, shifts, feeds back): first key byte 0x05.
TEST(VOVadir, KnownKeyStreams) {
    struct Case {
        QString key;
        int strength;
        QByteArray plain;
        QByteArray cipherHex;
    } cases[] = {
        {"abcd", 0, "Hello", "779a939390"},
        {"", 0, "AB", "3ebd"},
        {"abcdefgh", 1, "Hello", "4d703e26e7"},
        {"Key", 1, "secret text", "28c8d9a8cf834aa133af29"},
        {"abcdefghijkl", 2, "Hello", "4d8fc1d918"},
        {"xy", 2, "Taskloom", "010b8dc6b79298c0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Crypt(c.key, c.strength, c.plain).toHex(), c.cipherHex)
            << c.key.toStdString() << " strength " << c.strength;
        EXPECT_EQ(Crypt(c.key, c.strength, QByteArray::fromHex(c.cipherHex)), c.plain);
    }
}

TEST(VOVadir, KeyMaterialBeyondTheStrengthIsIgnored) {
    const QByteArray text = Pattern(64);
    EXPECT_EQ(Crypt("ABCDEFGH", 1, text), Crypt("ABCDEFGHxyz", 1, text));
    EXPECT_EQ(Crypt("ABCD", 0, text), Crypt("ABCDEFGH", 0, text));
    EXPECT_EQ(Crypt("ABCDEFGHIJKL", 2, text), Crypt("ABCDEFGHIJKLMNOP", 2, text));
    EXPECT_NE(Crypt("ABCDEFGHIJKL", 2, text), Crypt("ABCDEFGHIJKX", 2, text));
}

TEST(VOVadir, StreamCarriesOnAcrossCalls) {
    TVOVadir v;
    v.strength = 2;
    v.key = "carry";
    v.SetupKey();
    QByteArray first = Pattern(3000);
    QByteArray second = first;
    v.Apply(first.data(), 1000);
    v.Apply(first.data() + 1000, 2000);
    EXPECT_EQ(first, Crypt("carry", 2, second));
}

class VOVadirFiles : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    TVOVadir v;
};

TEST_F(VOVadirFiles, RoundTripAtBlockBoundaries) {
    for (int strength = 0; strength < 3; ++strength) {
        for (int size : {0, 1, 2047, 2048, 2049, 4096, 5000}) {
            const QByteArray plain = Pattern(size);
            WriteAll(path("plain"), plain);
            v.strength = strength;
            v.key = "secret";
            ASSERT_TRUE(v.EncryptFile(path("plain"), path("enc")));
            const QByteArray enc = ReadAll(path("enc"));
            ASSERT_EQ(enc.size(), size + 9);
            EXPECT_EQ(enc.left(9), TVOVadir::HeaderFor(strength));
            EXPECT_EQ(enc.mid(9), Crypt("secret", strength, plain)) << size;
            v.strength = 2 - strength;  // the header decides
            v.key = "secret";
            ASSERT_TRUE(v.DecryptFile(path("enc"), path("dec")));
            EXPECT_EQ(v.strength, strength);
            EXPECT_EQ(ReadAll(path("dec")), plain) << "strength " << strength << " size " << size;
        }
    }
}

TEST_F(VOVadirFiles, HeaderChoosesStrengthAndUnknownHeadersAreSkipped) {
    WriteAll(path("96"), "VOVADIR96" + Crypt("k", 2, "payload"));
    v.strength = 0;
    v.key = "k";
    ASSERT_TRUE(v.DecryptFile(path("96"), path("out")));
    EXPECT_EQ(v.strength, 2);
    EXPECT_EQ(ReadAll(path("out")), "payload");

    WriteAll(path("other"), "NOTACRYPT" + Crypt("k", 1, "payload"));
    v.strength = 1;
    v.key = "k";
    ASSERT_TRUE(v.DecryptFile(path("other"), path("out")));
    EXPECT_EQ(v.strength, 1);
    EXPECT_EQ(ReadAll(path("out")), "payload");
}

TEST_F(VOVadirFiles, MissingSourceFailsAndWritesNothing) {
    v.key = "k";
    EXPECT_FALSE(v.DecryptFile(path("none"), path("out")));
    EXPECT_EQ(v.key, "k") << "a failed decryption leaves the key set";
    EXPECT_FALSE(v.EncryptFile(path("none"), path("out")));
    EXPECT_FALSE(v.EncryptFile(dir.path(), path("out"))) << "a folder is not a file";
    EXPECT_FALSE(QFile::exists(path("out")));
    QByteArray plain;
    EXPECT_FALSE(v.DecryptToBytes(path("none"), plain));

    // A target that cannot be opened fails before the header is read: strength and key stay.
    WriteAll(path("96"), "VOVADIR96" + Crypt("k", 2, "payload"));
    v.strength = 0;
    v.key = "k";
    EXPECT_FALSE(v.DecryptFile(path("96"), path("no/such/folder/out")));
    EXPECT_EQ(v.strength, 0);
    EXPECT_EQ(v.key, "k");
}

TEST_F(VOVadirFiles, InPlaceEncryptionKeepsTheContent) {
    // The target replaces the source only once it is complete.
    WriteAll(path("f"), Pattern(3000));
    v.key = "k";
    ASSERT_TRUE(v.EncryptFile(path("f"), path("f")));
    v.key = "k";
    ASSERT_TRUE(v.DecryptFile(path("f"), path("f")));
    EXPECT_EQ(ReadAll(path("f")), Pattern(3000));
}

TEST(VOVadirBase64, EncodesWithPadding) {
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"abc", "YWJj"},
        {"foobar", "Zm9vYmFy"},
        {QByteArray("\xFB\xFF\x00", 3), "+/8A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TVOVadir::Base64Encode(c.bytes), c.text);
        EXPECT_EQ(TVOVadir::Base64Decode(c.text), c.bytes) << c.text.toStdString();
    }
    const QByteArray all = Pattern(1000);
    EXPECT_EQ(TVOVadir::Base64Decode(TVOVadir::Base64Encode(all)), all);
    // A third character "=" ends the last group after one byte, whatever the fourth.
    EXPECT_EQ(TVOVadir::Base64Decode("Zm9vZg=v"), QByteArray("foof"));
}

TEST(VOVadirBase64, RejectsMalformedText) {
    const QString bad[] = {
        "abcde",                           // length not a multiple of 4
        "Zg=",                             //
        "ab!d",                            // outside the alphabet
        "Zm9v Zm8=",                       // blank
        QString::fromUtf16(u"Zm9\u00e9"),  // non-ASCII
        "Zg==Zm9v",                        // padding before the end
        "Z===",                            // too much padding
        "Zg=!",                            // the ignored fourth character is still checked
        "=Zm9",                            //
    };
    for (const QString& text : bad) {
        try {
            TVOVadir::Base64Decode(text);
            ADD_FAILURE() << "accepted " << text.toStdString();
        } catch (const EBase64& e) {
            EXPECT_STREQ(e.what(), "Base64: Incorrect string format");
        }
    }
}

TEST(VOVadir, InvertFlipsEveryBit) {
    EXPECT_EQ(TVOVadir::Invert(QByteArray("\x00\xFF\x0F\xA5", 4)),
              QByteArray("\xFF\x00\xF0\x5A", 4));
    EXPECT_EQ(TVOVadir::Invert(TVOVadir::Invert(Pattern(300))), Pattern(300));
}

// ---- Encrypted scripts ----

class EncryptedScript : public ::testing::Test {
protected:
    // Encrypts a script with the key "QXJ" + password, as the properties dialog saves it.
    QString encrypt(const QByteArray& text, const QString& password, int strength = 2) {
        const QString plain = t.dir.filePath("plain.tmp");
        WriteAll(plain, text);
        const QString path = t.dir.filePath("enc.scp");
        TVOVadir c;
        c.strength = strength;
        c.key = "QXJ" + password;
        EXPECT_TRUE(c.EncryptFile(plain, path));
        QFile::remove(plain);
        return path;
    }
    QString run(const QString& path, const QString& marker = "1") {
        QString result;
        int line = 0, go = 0;
        QStringList watch;
        t.engine.RunScript("enc", path, result, false, nullptr, nullptr, line, go, watch, 0, 0, "0",
                           QString(), marker, "0", "0");
        return result;
    }
    TestEngine t;
};

TEST_F(EncryptedScript, RunsFromMemoryAndLeavesTheFileAlone) {
    const QString path =
        encrypt("SOWriteLn>first\r\nLet>MACRO_RESULT=done\r\nSOWriteLn>second", "pw");
    const QByteArray before = ReadAll(path);
    const QStringList filesBefore = QDir(t.dir.path()).entryList(QDir::Files);
    t.engine.encryptedPassword = "pw";
    for (const char* marker : {"1", "2", "3", "4"}) {
        t.host.output.clear();
        EXPECT_EQ(run(path, marker), "done");
        EXPECT_EQ(t.host.output, "first\nsecond\n");
    }
    EXPECT_TRUE(t.host.boxes.isEmpty()) << t.host.boxes.join("|").toStdString();
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(QDir(t.dir.path()).entryList(QDir::Files), filesBefore) << "no temporary file";
    EXPECT_TRUE(SharedVOVadir().key.isEmpty());
}

TEST_F(EncryptedScript, EveryStrengthAndTheByteOrderMark) {
    for (int strength = 0; strength < 3; ++strength) {
        const QString path = encrypt("\xEF\xBB\xBFSOWriteLn>caf\xC3\xA9", "", strength);
        t.engine.encryptedPassword.clear();
        t.host.output.clear();
        run(path);
        EXPECT_EQ(t.host.output, QString::fromUtf16(u"caf\u00e9\n")) << strength;
    }
}

TEST_F(EncryptedScript, MissingFileCannotBeOpened) {
    const QString path = t.dir.filePath("gone.scp");
    t.engine.encryptedPassword = "pw";
    EXPECT_EQ(run(path), "%MACRO_RESULT%");
    ASSERT_EQ(t.host.boxes.size(), 1);
    EXPECT_EQ(t.host.boxes[0], "Error Attempting to open : " + path);
    EXPECT_TRUE(SharedVOVadir().key.isEmpty()) << "the password does not linger in the key";
}

}  // namespace
