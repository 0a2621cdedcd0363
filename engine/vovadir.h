// TVOVadir: the program's byte-wise stream cipher (encrypted scripts, macro password files, the
// Crypt command), with Base64 coding and bit inversion. Encrypting and decrypting are the same
// XOR with a key stream drawn from one or three 32-bit shift registers.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <stdexcept>

// A Base64 text that cannot be decoded.
class EBase64 : public std::runtime_error {
public:
    EBase64() : std::runtime_error("Base64: Incorrect string format") {}
};

class TVOVadir {
public:
    // Header of an encrypted file: "VOVADIR32", "VOVADIR64" or "VOVADIR96" by strength.
    static constexpr int kHeaderSize = 9;
    static constexpr int kBlockSize = 2048;

    TVOVadir() { Reset(); }

    // 0, 1 or 2: 32, 64 or 96 bits of key material. Callers set it before EncryptFile and
    // CryptText; DecryptFile takes it from the file's header.
    int strength = 0;
    // Set before every operation: each key set-up consumes (clears) it.
    QString key;
    std::uint32_t A = 0, B = 0, C = 0;

    // The registers' defaults for the current strength.
    void Reset();
    // Loads the registers from the key text and the current strength, then clears the key.
    void SetupKey();
    // The next key-stream byte; the registers carry on from byte to byte.
    std::uint8_t NextKeyByte();
    // XORs bytes with the key stream, continuing from the current register state.
    void Apply(char* data, qsizetype size);

    // Whole files: the target gets the header and the XORed content. False when the source is
    // missing or a file cannot be opened, read or written; the target is replaced atomically,
    // so a failure never leaves it half written (and source and target may be the same file).
    bool EncryptFile(const QString& source, const QString& target);
    bool DecryptFile(const QString& source, const QString& target);
    // DecryptFile into memory: the plain text never reaches the disk.
    bool DecryptToBytes(const QString& source, QByteArray& plain);
    // Sets up the key with the current strength and XORs the bytes in place.
    void CryptText(QByteArray& bytes);

    static QByteArray HeaderFor(int strength);
    // The strength a header announces, or -1 for any other header.
    static int StrengthOfHeader(const QByteArray& header);

    // Standard alphabet, "=" padding, no line breaks.
    static QString Base64Encode(const QByteArray& bytes);
    // Raises EBase64 for a length that is not a multiple of 4, a character outside the alphabet
    // or padding out of place.
    static QByteArray Base64Decode(const QString& text);
    // Every bit inverted.
    static QByteArray Invert(const QByteArray& bytes);

private:
    int clampedStrength() const;
};

// The process's one cipher object, shared by every user as the interpreter window's would be.
TVOVadir& SharedVOVadir();
