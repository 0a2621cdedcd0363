/*
 * Converts between long double values and number texts that use a chosen decimal separator. The
 * separators come from the system locale when formatSettings is first called, and they are shared
 * by the whole process and can be changed. FloatToStrGeneral prints whole values directly and
 * rewrites std::to_chars output for all others. TextToFloat tries ReadPlainInteger first, then
 * trims blanks, checks the text and copies it into C syntax for std::from_chars. MyStrToInt is a
 * separate lenient reader for decimal or "$" hexadecimal integers.
 */
#include "engine/numformat.h"

#include <QLocale>
#include <QVarLengthArray>

#include <charconv>
#include <cmath>

namespace {

FormatSettings SystemSettings() {
    FormatSettings settings;
    const QLocale locale = QLocale::system();
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    // A locale separator longer than one character leaves the default from FormatSettings in
    // place.
    if (decimal.size() == 1) settings.decimalSeparator = decimal.at(0);
    if (group.size() == 1) settings.thousandSeparator = group.at(0);
    return settings;
}

bool IsBlank(QChar c) {
    // Every code unit up to 32 counts as blank, so control characters are blank as well as the
    // space.
    return c.unicode() <= 32;
}
bool IsDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

}  // namespace

FormatSettings& formatSettings() {
    // This function-local static is initialised once, on the first call, and changes made through
    // the returned reference last for the rest of the process.
    static FormatSettings settings = SystemSettings();
    return settings;
}

QString FloatToStrGeneral(long double value) {
    return FloatToStrGeneral(value, formatSettings().decimalSeparator);
}

QString FloatToStrGeneral(long double value, QChar decimalSeparator) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0) return QStringLiteral("0");  // also for -0
    // Whole numbers below 1E15 print as integers; the common case needs no float formatting.
    if (value > -1e15L && value < 1e15L && value == std::trunc(value)) {
        qint64 whole = static_cast<qint64>(value);
        // A whole value below 1E15 has at most 15 digits, so 20 slots hold the digits and the
        // sign.
        char16_t digits[20];
        int at = 20;
        const bool negative = whole < 0;
        if (negative) whole = -whole;
        do {
            // Digits are written backwards from the end of the buffer: -305 gives '5', '0', '3'
            // and then '-', which reads "-305".
            digits[--at] = char16_t(u'0' + whole % 10);
            whole /= 10;
        } while (whole > 0);
        if (negative) digits[--at] = u'-';
        return QString(reinterpret_cast<const QChar*>(digits + at), 20 - at);
    }

    // to_chars gives printf's %.15g, always in the "C" locale: "1.5e-07" and the like.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    const char* const end = result.ptr;

    QString text;
    text.reserve(int(end - buffer));
    const char* p = buffer;
    for (; p != end && *p != 'e'; ++p)
        text += *p == '.' ? decimalSeparator : QChar(*p);
    // When there is no exponent the text is complete: 3.5 with a ',' separator gives "3,5".
    if (p == end) return text;

    // The exponent loses its "+" and its leading zeros: "e+20" -> "E20", "e-07" -> "E-7".
    text += QLatin1Char('E');
    ++p;
    if (*p == '-') text += QLatin1Char('-');
    if (*p == '-' || *p == '+') ++p;
    // The last digit of the exponent is always kept, so "e-07" becomes "E-7" and never an empty
    // exponent.
    while (p + 1 != end && *p == '0')
        ++p;
    for (; p != end; ++p)
        text += QChar(*p);
    return text;
}

bool ReadPlainInteger(QStringView text, long double& value) {
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = (n > 0 && (p[0] == u'-' || p[0] == u'+')) ? 1 : 0;
    const qsizetype first = i;
    qint64 whole = 0;
    // The 18-digit cap keeps the value inside qint64. A 19th digit leaves i short of n, so the
    // function returns false and the caller falls back to the float reader.
    while (i < n && i - first < 18 && p[i] >= u'0' && p[i] <= u'9')
        whole = whole * 10 + (p[i++] - u'0');
    // The result is false for an empty text, a sign alone, or any other character such as a blank,
    // and value is then left unchanged.
    if (i != n || i == first) return false;
    value = p[0] == u'-' ? -static_cast<long double>(whole) : static_cast<long double>(whole);
    return true;
}

bool TextToFloat(const QString& text, long double& value, QChar decimalSeparator) {
    // Plain integers, the common case, need neither copy nor float reader.
    if (ReadPlainInteger(text, value)) return true;
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text.at(begin)))
        ++begin;
    while (end > begin && IsBlank(text.at(end - 1)))
        --end;

    // Copy into "C" syntax while checking the shape, so from_chars sees only what we allow.
    QVarLengthArray<char, 64> chars;
    qsizetype i = begin;
    if (i < end && (text.at(i) == '+' || text.at(i) == '-')) {
        if (text.at(i) == '-') chars.append('-');
        ++i;
    }
    int digits = 0;
    bool separator = false;
    for (; i < end; ++i) {
        const QChar c = text.at(i);
        if (IsDigit(c)) {
            chars.append(char(c.unicode()));
            ++digits;
        } else if (c == decimalSeparator && !separator) {
            chars.append('.');
            separator = true;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    // This path catches integers that ReadPlainInteger refused only because of blanks around them,
    // such as " 42 ".
    if (i == end && !separator && digits <= 18) {
        // A plain integer: exact without the float reader.
        qint64 whole = 0;
        for (char c : chars)
            if (c != '-') whole = whole * 10 + (c - '0');
        value =
            chars[0] == '-' ? -static_cast<long double>(whole) : static_cast<long double>(whole);
        return true;
    }
    // With ',' as the separator, "1,5E3" is copied as "1.5e3".
    if (i < end && (text.at(i) == 'e' || text.at(i) == 'E')) {
        chars.append('e');
        ++i;
        if (i < end && (text.at(i) == '+' || text.at(i) == '-'))
            chars.append(char(text.at(i++).unicode()));
        int exponentDigits = 0;
        for (; i < end && IsDigit(text.at(i)); ++i, ++exponentDigits)
            chars.append(char(text.at(i).unicode()));
        if (exponentDigits == 0) return false;
    }
    // Any character left over fails the read, including a thousands separator or a second decimal
    // separator.
    if (i != end) return false;

    long double result = 0;
    const auto parsed = std::from_chars(chars.data(), chars.data() + chars.size(), result);
    // An out-of-range result reports an error code here, so value keeps its old content.
    if (parsed.ec != std::errc() || parsed.ptr != chars.data() + chars.size()) return false;
    value = result;
    return true;
}

int MyStrToInt(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    const bool hex = i < n && text[i] == u'$';
    if (hex) ++i;
    if (i >= n) return 0;
    std::uint64_t value = 0;
    const std::uint64_t base = hex ? 16 : 10;
    // The decimal limit is 2^63, which lets "-9223372036854775808" through, while hexadecimal may
    // use all 64 bits.
    const std::uint64_t limit = hex ? ~std::uint64_t(0) : std::uint64_t(INT64_MAX) + 1;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0) return 0;
        // This checks that value * base + digit stays within limit before anything is multiplied.
        if (value > (limit - std::uint64_t(digit)) / base) return 0;
        value = value * base + std::uint64_t(digit);
    }
    if (!hex && !negative && value > std::uint64_t(INT64_MAX)) return 0;
    if (negative) value = ~value + 1;
    // Only the low 32 bits are kept: "$100000001" gives 1, and "-1" is negated in two's complement
    // to all ones, which gives -1.
    return static_cast<int>(static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
}
