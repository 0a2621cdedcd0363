// The strict integer reading of command parameters: an optional sign and decimal digits only.
#pragma once

#include <QString>
#include <optional>

inline std::optional<qint64> StrictInt(const QString& text) {
    qsizetype i = 0;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) i = 1;
    if (i == text.size()) return std::nullopt;
    for (qsizetype k = i; k < text.size(); ++k)
        if (text[k] < u'0' || text[k] > u'9') return std::nullopt;
    bool ok = false;
    const qint64 value = text.mid(i).toLongLong(&ok);
    if (!ok || value > 2147483647LL + (text[0] == u'-')) return std::nullopt;  // 32-bit range
    return text[0] == u'-' ? -value : value;
}
