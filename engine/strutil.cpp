#include "engine/strutil.h"

#include "engine/numformat.h"

QStringView TrimLow(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && IsLowWhite(s[b]))
        ++b;
    while (e > b && IsLowWhite(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QString TrimLow(const QString& s) {
    const QStringView v = TrimLow(QStringView(s));
    return v.size() == s.size() ? s : v.toString();
}

QString TrimLeftLow(const QString& s) {
    qsizetype b = 0;
    while (b < s.size() && IsLowWhite(s[b]))
        ++b;
    return b == 0 ? s : s.mid(b);
}

QString TrimRightLow(const QString& s) {
    qsizetype e = s.size();
    while (e > 0 && IsLowWhite(s[e - 1]))
        --e;
    return e == s.size() ? s : s.left(e);
}

bool IsLetNumber(const QString& s, long double* value) {
    // Plain integers of up to 18 digits, the common case, read directly.
    {
        const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
        const qsizetype n = s.size();
        qsizetype i = (n > 0 && (p[0] == u'-' || p[0] == u'+')) ? 1 : 0;
        const qsizetype first = i;
        qint64 whole = 0;
        while (i < n && i - first < 18 && p[i] >= u'0' && p[i] <= u'9')
            whole = whole * 10 + (p[i++] - u'0');
        if (i == n && i > first) {
            if (value)
                *value = p[0] == u'-' ? -static_cast<long double>(whole)
                                      : static_cast<long double>(whole);
            return true;
        }
    }
    if (s.size() > 1) {
        const QChar c = s[0];
        if (c != u'+' && c != u'-' && !(c >= u'0' && c <= u'9')) return false;
        for (qsizetype i = 1; i < s.size(); ++i)
            if (s[i] == u'E' || s[i] == u'e') return false;
    }
    long double v = 0;
    if (!TextToFloat(s, v, QChar(u'.'))) return false;
    if (value) *value = v;
    return true;
}

bool IsLocaleNumber(const QString& s, long double* value) {
    long double v = 0;
    if (!TextToFloat(s, v, formatSettings().decimalSeparator)) return false;
    if (value) *value = v;
    return true;
}
