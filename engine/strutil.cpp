/*
 * Trims only characters up to code 32 from the ends of a text, and each QString overload returns
 * the input itself when nothing is cut. Also tests whether a text is a number in two ways: by the
 * Let rule with "." as decimal point, and by the locale's decimal separator.
 */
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
    // Plain integers, the common case, read directly.
    if (long double v = 0; ReadPlainInteger(s, v)) {
        if (value) *value = v;
        return true;
    }
    // A single character skips the shape test below and goes straight to TextToFloat.
    if (s.size() > 1) {
        const QChar c = s[0];
        if (c != u'+' && c != u'-' && !(c >= u'0' && c <= u'9')) return false;
        // An exponent letter anywhere after the first character fails the test, so "1e5" is not a
        // Let number.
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

QString ScriptPath(const QString& path) {
    QString out = path;
    // Every backslash is replaced, so "C:\a\b" becomes "C:/a/b".
    out.replace(u'\\', u'/');
    return out;
}
