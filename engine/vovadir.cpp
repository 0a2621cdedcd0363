/*
 * Implements TVOVadir's key stream and the helpers around it. SetupKey folds the key text into
 * registers A, B and C, NextKeyByte steps them for each key-stream byte, and Apply XORs data with
 * those bytes, so the same calls encrypt and decrypt. The file operations set up the key, after
 * reading the header's strength when decrypting, and stream the content through Transform in
 * kBlockSize blocks.
 */
#include "engine/vovadir.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>

#include "platform/atomicfile.h"

namespace {

constexpr std::uint32_t kDefaultA = 0x97263CEA;
constexpr std::uint32_t kDefaultB = 0x5916DBA1;
constexpr std::uint32_t kDefaultC = 0xBED24165;

struct Register {
    std::uint32_t feedback, keep, set;
};
constexpr Register kRegA{0x71438130, 0x7FFFFFFF, 0x80000000};
constexpr Register kRegB{0x27646256, 0x3FFFFFFF, 0xC0000000};
constexpr Register kRegC{0x08729820, 0x0FFFFFFF, 0xF0000000};

// One register step. In the feedback case the register is deliberately not shifted: files and
// texts encrypted by earlier versions depend on this exact stream.
inline unsigned Step(std::uint32_t& r, const Register& m) {
    // Returns the register's low bit from before the step, e.g. 0x00000002 gives 0 and becomes
    // 0x00000001.
    if (r & 1u) {
        r = (r ^ (m.feedback >> 1)) | m.set;
        return 1;
    }
    // The keep mask clears the same top bits that set turns on in the feedback case: one for A,
    // two for B, four for C.
    r = (r >> 1) & m.keep;
    return 0;
}

// Four times: shift left a byte and OR in the next 16-bit character code.
std::uint32_t Fold(std::uint32_t r, const QString& key, int first) {
    // Each shift drops the oldest byte, so nothing of the incoming r survives four rounds; "abcd"
    // yields 0x61626364, while a code above 0xFF overlaps the byte before it.
    for (int i = 0; i < 4; ++i)
        r = (r << 8) | key[first + i].unicode();
    return r;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 128> MakeDecodeTable() {
    // -1 marks every character outside the alphabet, "=" included, so Sextet rejects it.
    std::array<std::int8_t, 128> t{};
    for (auto& v : t)
        v = -1;
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(kAlphabet[i])] = std::int8_t(i);
    return t;
}
constexpr auto kDecode = MakeDecodeTable();

int Sextet(QChar c) {
    const char16_t u = c.unicode();
    return u < 128 ? kDecode[u] : -1;
}

// Streams the rest of an open source through the key stream into a sink, block by block.
template <typename Sink>
bool Transform(TVOVadir& cipher, QFile& in, Sink&& sink) {
    QByteArray block(TVOVadir::kBlockSize, Qt::Uninitialized);
    for (;;) {
        // The key stream runs on across blocks; a source whose length is a multiple of kBlockSize
        // ends with an empty read, which passes zero bytes on and returns true.
        const qint64 got = in.read(block.data(), TVOVadir::kBlockSize);
        if (got < 0) return false;
        cipher.Apply(block.data(), got);
        if (!sink(block.constData(), got)) return false;
        if (got < TVOVadir::kBlockSize) return true;
    }
}

bool OpenSource(const QString& source, QFile& in) {
    if (!QFileInfo(source).isFile()) return false;
    in.setFileName(source);
    return in.open(QIODevice::ReadOnly);
}

}  // namespace

int TVOVadir::clampedStrength() const {
    return std::clamp(strength, 0, 2);
}

void TVOVadir::Reset() {
    A = kDefaultA;
    switch (clampedStrength()) {
        case 0:
            B = C = kDefaultA;
            break;
        case 1:
            B = C = kDefaultB;
            break;
        default:
            B = kDefaultB;
            C = kDefaultC;
            break;
    }
}

void TVOVadir::SetupKey() {
    QString k = key.isEmpty() ? QString(QChar(0)) : key;
    // Repeats the key cyclically to twelve characters, "abcde" becoming "abcdeabcdeab", so A folds
    // characters 0 to 3, B 4 to 7 and C 8 to 11.
    for (qsizetype i = 0; k.size() < 12; ++i)
        k.append(k[i]);
    const int s = clampedStrength();
    A = Fold(A, k, 0);
    // Strength 0 copies A into B and C, strength 1 copies B into C; only strength 2 folds all
    // three.
    B = s == 0 ? A : Fold(B, k, 4);
    C = s == 0 ? A : s == 1 ? B : Fold(C, k, 8);
    // A zero register stays zero under Step and yields only zero bits, so it is replaced by a
    // default.
    if (A == 0) A = kDefaultA;
    if (B == 0) B = s == 0 ? A : kDefaultB;
    if (C == 0) C = s == 1 ? B : kDefaultC;
    key.clear();
}

std::uint8_t TVOVadir::NextKeyByte() {
    unsigned byte = 0;
    if (clampedStrength() == 0) {
        for (int i = 0; i < 8; ++i)
            byte = (byte << 1) | Step(A, kRegA);
        return std::uint8_t(byte);
    }
    // b and c start from the low bits of B and C; in each round A's output bit picks which of them
    // steps, and the byte gets b XOR c, the register that did not step keeping its last bit.
    unsigned b = B & 1u;
    unsigned c = C & 1u;
    for (int i = 0; i < 8; ++i) {
        if (Step(A, kRegA))
            b = Step(B, kRegB);
        else
            c = Step(C, kRegC);
        byte = (byte << 1) | (b ^ c);
    }
    return std::uint8_t(byte);
}

void TVOVadir::Apply(char* data, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(data[i] ^ NextKeyByte());
}

void TVOVadir::CryptText(QByteArray& bytes) {
    // Every call sets up the key afresh, and SetupKey overwrites all three registers, so a second
    // call with the same key and strength restores the bytes.
    SetupKey();
    Apply(bytes.data(), bytes.size());
}

QByteArray TVOVadir::HeaderFor(int s) {
    static const char* const headers[] = {"VOVADIR32", "VOVADIR64", "VOVADIR96"};
    return QByteArray(headers[std::clamp(s, 0, 2)], kHeaderSize);
}

int TVOVadir::StrengthOfHeader(const QByteArray& header) {
    for (int s = 0; s < 3; ++s)
        if (header == HeaderFor(s)) return s;
    return -1;
}

bool TVOVadir::EncryptFile(const QString& source, const QString& target) {
    // The key is set up before the files open, so it is cleared even when this returns false.
    SetupKey();
    QFile in;
    if (!OpenSource(source, in)) return false;
    tl::AtomicFile out(target);
    if (!out.open()) return false;
    const bool ok = out.write(HeaderFor(strength)) &&
                    Transform(*this, in, [&](const char* d, qint64 n) { return out.write(d, n); });
    return ok && out.commit();
}

bool TVOVadir::DecryptToBytes(const QString& source, QByteArray& plain) {
    QFile in;
    if (!OpenSource(source, in)) return false;
    const QByteArray header = in.read(kHeaderSize);
    // The header's bytes are consumed whether or not they match; an unknown or short header keeps
    // the current strength.
    if (const int s = StrengthOfHeader(header); s >= 0) strength = s;
    SetupKey();
    plain.clear();
    plain.reserve(std::max<qint64>(0, in.size() - kHeaderSize));
    return Transform(*this, in, [&](const char* d, qint64 n) {
        plain.append(d, n);
        return true;
    });
}

bool TVOVadir::DecryptFile(const QString& source, const QString& target) {
    QFile in;
    if (!OpenSource(source, in)) return false;
    // Both files open before the header is read: a target that cannot be written leaves the
    // strength and the key as they were.
    tl::AtomicFile out(target);
    if (!out.open()) return false;
    const QByteArray header = in.read(kHeaderSize);
    if (const int s = StrengthOfHeader(header); s >= 0) strength = s;
    SetupKey();
    return Transform(*this, in, [&](const char* d, qint64 n) { return out.write(d, n); }) &&
           out.commit();
}

QString TVOVadir::Base64Encode(const QByteArray& bytes) {
    QString out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; i += 3) {
        // Missing bytes read as zero: a lone 0x4D gives v = 0x4D0000 and the text "TQ==", the
        // padded places never being taken from v.
        const unsigned v =
            (p[i] << 16) | (i + 1 < n ? p[i + 1] << 8 : 0) | (i + 2 < n ? p[i + 2] : 0);
        out += QLatin1Char(kAlphabet[(v >> 18) & 63]);
        out += QLatin1Char(kAlphabet[(v >> 12) & 63]);
        out += i + 1 < n ? QLatin1Char(kAlphabet[(v >> 6) & 63]) : QLatin1Char('=');
        out += i + 2 < n ? QLatin1Char(kAlphabet[v & 63]) : QLatin1Char('=');
    }
    return out;
}

QByteArray TVOVadir::Base64Decode(const QString& text) {
    const qsizetype n = text.size();
    if (n % 4 != 0) throw EBase64();
    QByteArray out;
    out.reserve(n / 4 * 3);
    for (qsizetype i = 0; i < n; i += 4) {
        const bool last = i + 4 == n;
        // Only the last group may be short: a third character "=" leaves one byte (whatever
        // the fourth, as long as it is "=" or of the alphabet), a fourth "=" alone two.
        const int pad = !last ? 0 : text[i + 2] == u'=' ? 2 : text[i + 3] == u'=' ? 1 : 0;
        if (pad == 2 && text[i + 3] != u'=' && Sextet(text[i + 3]) < 0) throw EBase64();
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            // Padded places add zero sextets: "TQ==" gives v = 0x4D0000, of which only the top
            // byte is kept.
            const int s = k < 4 - pad ? Sextet(text[i + k]) : 0;
            if (s < 0) throw EBase64();
            v = (v << 6) | unsigned(s);
        }
        out.append(char(v >> 16));
        if (pad < 2) out.append(char(v >> 8));
        if (pad < 1) out.append(char(v));
    }
    return out;
}

QByteArray TVOVadir::Invert(const QByteArray& bytes) {
    QByteArray out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = char(~bytes[i]);
    return out;
}

TVOVadir& SharedVOVadir() {
    // Built on first call; its strength, registers and key carry over from one caller to the next.
    static TVOVadir cipher;
    return cipher;
}
