// Decrypts arbitrary bytes as an encrypted file. Input: one byte for the key length (up to
// 15 characters) and the starting strength, the key as UTF-16 units, then the file. Decrypting
// to memory and to a file must agree, and encrypting the result again with the same key must
// give back the file (under the header of the strength the file chose).
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/vovadir.h"

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) std::abort();
    return f.readAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    if (size < 1) return 0;
    const int keyLength = data[0] & 15;
    const int strength = (data[0] >> 4) % 3;
    const size_t keyBytes = std::min(size - 1, size_t(keyLength) * 2);
    const QString key = QString(reinterpret_cast<const QChar*>(data + 1), qsizetype(keyBytes / 2));
    const QByteArray file(reinterpret_cast<const char*>(data + 1 + keyBytes),
                          qsizetype(size - 1 - keyBytes));
    const QString source = dir.filePath("source"), plainFile = dir.filePath("plain"),
                  again = dir.filePath("again");
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(file);
    }

    TVOVadir v;
    v.strength = strength;
    v.key = key;
    QByteArray plain;
    if (!v.DecryptToBytes(source, plain)) std::abort();
    const int chosen = v.strength;
    v.strength = strength;
    v.key = key;
    if (!v.DecryptFile(source, plainFile) || v.strength != chosen) std::abort();
    if (ReadAll(plainFile) != plain) std::abort();
    if (plain.size() != std::max<qsizetype>(0, file.size() - TVOVadir::kHeaderSize)) std::abort();

    v.key = key;
    if (!v.EncryptFile(plainFile, again)) std::abort();
    const QByteArray encrypted = ReadAll(again);
    if (encrypted != TVOVadir::HeaderFor(chosen) + file.mid(TVOVadir::kHeaderSize)) std::abort();
    return 0;
}
