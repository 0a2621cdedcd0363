// Text and number commands: substrings, positions, lengths, case, trimming, replacement,
// splitting into numbered variables, Add and Sub, and Random.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "commands/commands.h"
#include "commands/params.h"
#include "commands/strictint.h"
#include "engine/commandcontext.h"
#include "engine/datetimefmt.h"
#include "engine/numformat.h"
#include "engine/random.h"
#include "engine/strutil.h"

namespace {

// Positions are 1-based, and a start below 1 counts as 1; a start or length that is not a strict
// integer, or an empty text, is an error. Example: "Hello", start 2, length 3 gives from 1 and
// "ell", while length 99 is cut to the 4 characters left, "ello".
void msSubString(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 4);
    const QString text = e.ResolveParam(f[0], vars);
    const std::optional<qint64> start = StrictInt(e.ResolveParam(f[1], vars));
    const std::optional<qint64> length = StrictInt(e.ResolveParam(f[2], vars));
    if (!start || !length || text.isEmpty()) {
        e.PerformError(QStringLiteral("Error in SubString Command."), vars);
        return;
    }
    const qint64 from = std::max<qint64>(*start, 1) - 1;
    QString result;
    // A start past the end or a length of 0 or less still stores the variable, as an empty string.
    if (from < text.size() && *length > 0)
        result = text.mid(from, qsizetype(std::min<qint64>(*length, text.size() - from)));
    e.PutVariable(f[3], result, vars);
}

// Fields: search, text, start, result variable, whole flag. With whole "FALSE" the position counts
// from the start: in "abcabc" searching "c" from 4, indexOf gives 5, so the result is 6 normally
// and 5 + 2 - 4 = 3 with "FALSE".
void msPosition(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 5);
    const QString search = e.ResolveParam(f[0], vars);
    const QString text = e.ResolveParam(f[1], vars);
    const QString startText = e.ResolveParam(f[2], vars);
    const QString whole = f[4].isEmpty() ? QStringLiteral("TRUE") : e.ResolveParam(f[4], vars);
    // This check reads the start leniently, before the strict check below, so an empty text or a
    // start past the end yields 0 without any error, even when the start is malformed.
    if (text.isEmpty() || text.size() < MyStrToInt(startText)) {
        e.PutVariable(f[3], QStringLiteral("0"), vars);
        return;
    }
    const std::optional<qint64> start = StrictInt(startText);
    if (!start || search.isEmpty()) {
        e.PerformError(QStringLiteral("Error in Position Command."), vars);
        return;
    }
    // A start of 0 or less searches from the first character, like SubString.
    const qint64 from = std::max<qint64>(*start, 1);
    const qsizetype at = text.indexOf(search, qsizetype(from - 1), Qt::CaseSensitive);
    qint64 result = 0;
    if (at >= 0)
        result = whole.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0 ? at + 2 - from
                                                                                 : at + 1;
    e.PutVariable(f[3], QString::number(result), vars);
}

// The length counts UTF-16 code units, so a character outside the basic plane counts as 2.
void StrLength(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 2);
    e.PutVariable(f[1], QString::number(e.ResolveParam(f[0], vars).size()), vars);
}

// Only the ASCII letters change case.
QString AsciiCase(QString text, bool upper) {
    // Letters outside ASCII, such as "é", keep their case, and 32 is the gap between the ASCII
    // capital and small letters.
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (upper && u >= u'a' && u <= u'z') c = QChar(char16_t(u - 32));
        if (!upper && u >= u'A' && u <= u'Z') c = QChar(char16_t(u + 32));
    }
    return text;
}

// The transform is a template argument, so one handler body serves the case and trim entries of
// the table.
template <QString (*Transform)(const QString&)>
void TextToVariable(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 2);
    e.PutVariable(f[1], Transform(e.ResolveParam(f[0], vars)), vars);
}

QString Upper(const QString& t) {
    return AsciiCase(t, true);
}
QString Lower(const QString& t) {
    return AsciiCase(t, false);
}

void msReplaceString(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 4);
    QString text = e.ResolveParam(f[0], vars);
    const QString search = e.ResolveParam(f[1], vars);
    const QString replacement = e.ResolveParam(f[2], vars);
    // With an empty search the text is stored unchanged.
    if (!search.isEmpty()) text.replace(search, replacement, Qt::CaseSensitive);
    e.PutVariable(f[3], text, vars);
}

// Writes prefix_1 to prefix_N and prefix_count; the prefix is used as written, unresolved.
// "a,b,,c" cut at "," gives a, b, an empty field, c and a count of 4. A blank text or an empty
// delimiter writes only a count of 0, and numbered variables from an earlier call stay.
void msSeperateFields(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 3);
    const QString text = e.ResolveParam(f[0], vars);
    const QString delimiter = e.ResolveParam(f[1], vars);
    const QString& prefix = f[2];
    qsizetype count = 0;
    if (!TrimLow(text).isEmpty() && !delimiter.isEmpty()) {
        // The delimiter closes the text, and each piece ends at the next occurrence: a text
        // ending in part of the delimiter loses that part ("ab-" cut at "--" gives "ab").
        const QString closed = text + delimiter;
        qsizetype from = 0;
        // The last match is always the appended delimiter, so the final piece runs to the end of
        // the original text.
        for (qsizetype at; (at = closed.indexOf(delimiter, from)) >= 0;
             from = at + delimiter.size())
            e.PutVariable(prefix + u'_' + QString::number(++count), closed.mid(from, at - from),
                          vars);
    }
    e.PutVariable(prefix + QStringLiteral("_count"), QString::number(count), vars);
}

// Two decimals the way the language has always rounded them: the value is taken to 18
// significant digits, then a 5 in the third decimal rounds away from zero (2.675 gives 2.68,
// where the nearest double, 2.67499..., would give 2.67).
QString TwoDecimals(long double value) {
    // Scientific notation with 17 decimals gives the 18 significant digits read below; the buffer
    // is ended after the digits so that strchr and atoi stop there.
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                 std::chars_format::scientific, 17);
    *r.ptr = 0;  // d.ddddddddddddddddde+XX
    char digits[18];
    digits[0] = buffer[0];
    std::memcpy(digits + 1, buffer + 2, 17);
    const int exponent = std::atoi(std::strchr(buffer, 'e') + 1);
    // The digits of |value| x 100, rounded at the first digit left out.
    const int keep = exponent + 3;
    char hundredths[32] = {};
    int size = 0;
    // Digits past the 18th are taken as 0. For 2.675 the exponent is 0 and keep is 3, giving "267"
    // with '5' as the next digit.
    for (; size < keep; ++size)
        hundredths[size] = size < 18 ? digits[size] : '0';
    // A keep below 0 means a value under 0.001, which stays 0.00. A carry through all nines grows
    // the number: 9.996 gives "999", then "1000", then "10.00".
    if (keep >= 0 && keep < 18 && digits[keep] >= '5') {
        int i = size - 1;
        for (; i >= 0 && hundredths[i] == '9'; --i)
            hundredths[i] = '0';
        if (i >= 0) {
            ++hundredths[i];
        } else {
            // With size 0, as for 0.005 where keep is 0, this yields "1", printed as "0.01".
            std::memmove(hundredths + 1, hundredths, std::size_t(size++));
            hundredths[0] = '1';
        }
    }
    // A negative value that rounds to 0.00 loses its minus sign, so -0.001 gives "0.00".
    const bool zero = std::all_of(hundredths, hundredths + size, [](char c) { return c == '0'; });
    QString text = QString::fromLatin1(hundredths, size).rightJustified(3, u'0');
    text.insert(text.size() - 2, u'.');
    return value < 0 && !zero ? u'-' + text : text;
}

// A result of Add or Sub: two decimals when fractional, none otherwise.
QString ArithmeticText(long double value) {
    // 3 prints as "3" and 2.25 as "2.25"; infinities, NaN and magnitudes of 1e18 or more go to the
    // general float format.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e18L)
        return QString::number(static_cast<qint64>(value));
    if (!std::isfinite(value) || std::fabs(value) >= 1e18L)
        return FloatToStrGeneral(value, QChar(u'.'));
    return TwoDecimals(value);
}

// The first field names the variable, wrapped in % unless it already holds one; an amount that is
// no number counts as 0. A numeric value is added to; otherwise the value is read as a short date.
void AddOrSub(CommandContext& e, const QString& params, tVarArray& vars, bool add) {
    const QStringList f = SplitParams(params, 2);
    const QString& name = f[0];
    const QString current = e.ResolveParam(name.contains(u'%') ? name : u'%' + name + u'%', vars);
    long double amount = 0;
    if (!IsLetNumber(e.ResolveParam(f[1], vars), &amount)) amount = 0;
    if (!add) amount = -amount;
    long double value = 0;
    if (IsLetNumber(current, &value)) {
        e.PutVariable(name, ArithmeticText(value + amount), vars);
        return;
    }
    QDate date = ParseShortDate(current);
    if (!date.isValid()) {
        // The message quotes the raw parameters, and the run then carries on from the fallback
        // date.
        e.MessageDlg(QStringLiteral("Invalid Numeric or Date Format In \"") +
                         (add ? QStringLiteral("Add>") : QStringLiteral("Sub>")) + params + u'"',
                     MsgKind::Custom, 0, mbOK);
        date = QDate(1899, 12, 30);  // day zero of the date arithmetic
    }
    // A fraction of a day moves a midnight date only by whole days, downwards.
    const long double days = std::floor(amount);
    // Add 0.5 moves the date by 0 days, Sub 0.5 by one day back; a shift of ten million days or
    // more leaves the date as it is.
    if (std::fabs(days) < 1e7L) date = date.addDays(qint64(days));
    e.PutVariable(name, ShortDateText(date), vars);
}

void msAdd(CommandContext& e, const QString& params, tVarArray& vars) {
    AddOrSub(e, params, vars, true);
}

void msSub(CommandContext& e, const QString& params, tVarArray& vars) {
    AddOrSub(e, params, vars, false);
}

void msRand(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 2);
    // The range is read leniently, so text that is not a number gives 0.
    const int range = MyStrToInt(e.ResolveParam(f[0], vars));
    e.PutVariable(f[1], QString::number(RandomInt(range)), vars);
}

constexpr HandlerEntry kTextHandlers[] = {
    {"msSubString", msSubString},
    {"msPosition", msPosition},
    {"StrLength", StrLength},
    {"msUpperCase", TextToVariable<Upper>},
    {"msLowerCase", TextToVariable<Lower>},
    {"msTrim", TextToVariable<TrimLow>},
    {"msLTrim", TextToVariable<TrimLeftLow>},
    {"msRTrim", TextToVariable<TrimRightLow>},
    {"msReplaceString", msReplaceString},
    {"msSeperateFields", msSeperateFields},
    {"msAdd", msAdd},
    {"msSub", msSub},
    {"msRand", msRand},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kTextHandlers);
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(text, Register);
