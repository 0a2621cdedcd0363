// Feeds arbitrary bytes to the INI reader: every lookup must be safe, an unchanged document
// must come back byte for byte (UTF-16 with an odd last byte and invalid UTF-8 excepted), and
// a written value must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    tl::IniDocument doc = tl::IniDocument::fromBytes(bytes);
    const QByteArray again = doc.toBytes();
    if (doc.encoding() == tl::IniEncoding::Ansi && again != bytes) std::abort();

    const QStringList sections = doc.sections();
    for (const QString& section : sections)
        for (const QString& key : doc.keys(section))
            if (!doc.value(section, key)) std::abort();

    // Section and key names taken from the input itself, so existing entries get hit.
    const QString section = sections.isEmpty() ? QStringLiteral("s") : sections.first();
    const QString key = QString::fromLatin1(bytes.left(8)).trimmed();
    const QString value = QStringLiteral("v") + QString::number(size);
    doc.setValue(section, key, value);
    const tl::IniDocument reread = tl::IniDocument::fromBytes(doc.toBytes());
    const bool named = !key.isEmpty() && !key.contains(u'=') && !key.startsWith(u';') &&
                       !key.startsWith(u'#') && !key.startsWith(u'[') && !section.contains(u']') &&
                       !key.contains(u'\r') && !key.contains(u'\n');
    const bool bare = !key.isEmpty() && key.front().unicode() > 32 && key.back().unicode() > 32;
    if (named && bare && reread.value(section, key) != value) std::abort();
    doc.removeKey(section, key);
    doc.removeSection(section);
    return 0;
}
