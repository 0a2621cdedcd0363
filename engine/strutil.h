// Small text helpers with the language's own rules: white space is every character up to and
// including the space (code 32).
#pragma once

#include <QString>
#include <QStringView>

inline bool IsLowWhite(QChar c) {
    return c.unicode() <= 32;
}

QString TrimLow(const QString& s);
QString TrimLeftLow(const QString& s);
QString TrimRightLow(const QString& s);
QStringView TrimLow(QStringView s);

// The number test of Let and If: a text of more than one character must begin with "+", "-"
// or a digit, has no exponent letter after its first character, and reads as a number with
// "." as decimal point.
bool IsLetNumber(const QString& s, long double* value = nullptr);
// A number in the locale's conversion (current decimal separator, exponents allowed).
bool IsLocaleNumber(const QString& s, long double* value = nullptr);

// A path as a script gives it, with "/" for every "\" separator.
QString ScriptPath(const QString& path);

// The text from a position on; empty (not null) when the position is past the end.
inline QStringView MidFrom(QStringView s, qsizetype pos) {
    return pos >= s.size() ? QStringView(u"") : s.mid(pos);
}
