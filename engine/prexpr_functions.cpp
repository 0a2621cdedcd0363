// The functions of expressions: typecasts, number functions, text functions and IF, each with
// the test its parameters must pass when the call is parsed.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

#include "engine/numformat.h"
#include "engine/prexpr.h"

namespace {

// Chooses which node class CreateFunction builds for a name: TTypeCast, TMathExpression,
// TStringExpression or TConditional.
enum class Kind { Cast, Math, Text, Conditional };

// One row of the function table: the upper-case name a script writes, the id the node keeps, and
// the kind that picks its class.
struct FunctionEntry {
    std::string_view name;
    TFunctionId id;
    Kind kind;
};

// Sorted by name for the binary search in CreateFunction.
constexpr std::array<FunctionEntry, 29> kFunctions = {{
    {"ABS", fnAbs, Kind::Math},         {"ARCTAN", fnArcTan, Kind::Math},
    {"BOOLEAN", fnBoolean, Kind::Cast}, {"COPY", fnCopy, Kind::Text},
    {"COS", fnCos, Kind::Math},         {"ENUMERATED", fnEnumerated, Kind::Cast},
    {"EXP", fnExp, Kind::Math},         {"FLOAT", fnFloat, Kind::Cast},
    {"FRAC", fnFrac, Kind::Math},       {"IF", fnIf, Kind::Conditional},
    {"INT", fnInt, Kind::Math},         {"INTEGER", fnInteger, Kind::Cast},
    {"LENGTH", fnLength, Kind::Text},   {"LN", fnLn, Kind::Math},
    {"LOWER", fnLower, Kind::Text},     {"LTRIM", fnLTrim, Kind::Text},
    {"OBJECT", fnObject, Kind::Cast},   {"PI", fnPi, Kind::Math},
    {"POS", fnPos, Kind::Text},         {"POWER", fnPower, Kind::Math},
    {"ROUND", fnRound, Kind::Math},     {"RTRIM", fnRTrim, Kind::Text},
    {"SIN", fnSin, Kind::Math},         {"SQR", fnSqr, Kind::Math},
    {"SQRT", fnSqrt, Kind::Math},       {"STRING", fnString, Kind::Cast},
    {"TRIM", fnTrim, Kind::Text},       {"TRUNC", fnTrunc, Kind::Math},
    {"UPPER", fnUpper, Kind::Text},
}};

// Any UTF-16 unit up to 32 counts as blank, so control characters are trimmed along with the
// space, while a non-breaking space is not.
bool IsBlank(QChar c) {
    return c.unicode() <= 32;
}

// Case changes touch the letters A to Z only, whatever the locale.
QString MapAsciiCase(QString text, char16_t from, char16_t to) {
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        // Each unit in the 26-letter range starting at from is shifted by the distance to to, so
        // for upper-casing 'q' becomes 'Q' while 'é' stays as it is.
        if (u >= from && u <= from + 25) c = QChar(char16_t(u - from + to));
    }
    return text;
}

// Moves first forward past leading blanks and last back past trailing ones, then copies what lies
// between; a text of blanks only ends with both equal and gives empty text.
QString TrimText(const QString& text, bool start, bool end) {
    qsizetype first = 0;
    qsizetype last = text.size();
    if (start) {
        while (first < last && IsBlank(text.at(first)))
            ++first;
    }
    if (end) {
        while (last > first && IsBlank(text.at(last - 1)))
            --last;
    }
    return text.mid(first, last - first);
}

// count characters from the 1-based position start; out-of-range parts are cut off.
QString CopyText(const QString& text, std::int64_t start, std::int64_t count) {
    const std::int64_t length = text.size();
    if (start < 1) start = 1;
    if (start > length || count <= 0) return QString();
    // COPY('Hello', 2, 10): length 5, so count is cut to 5 - 2 + 1 = 4, giving 'ello'; a start of
    // 0 is read as 1, and a start of 6 gives empty text.
    count = std::min(count, length - start + 1);
    return text.mid(qsizetype(start - 1), qsizetype(count));
}

// A 64-bit integer in decimal, or in hexadecimal after "$"; blanks around are allowed.
bool TextToInt64(const QString& text, std::int64_t& value) {
    const QString trimmed = TrimText(text, true, true);
    bool ok = false;
    if (trimmed.startsWith(QLatin1Char('$'))) {
        // Hex digits may be upper or lower case, so "$ff" and "$FF" both give 255.
        value = QStringView(trimmed).mid(1).toLongLong(&ok, 16);
        // toLongLong takes a sign of its own; "$-1" is no hexadecimal number.
        return ok && trimmed.size() > 1 && trimmed.at(1) != '-' && trimmed.at(1) != '+';
    }
    // The decimal form takes a leading sign, so " -42 " gives -42; a value outside the 64-bit
    // range fails.
    value = trimmed.toLongLong(&ok, 10);
    return ok;
}

// Only the words TRUE and FALSE match, in any letter case but without trimming, so " true" fails
// and value is left untouched.
bool TextToBoolean(const QString& text, bool& value) {
    if (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    return false;
}

void ReportCannotConvert(const QString& text, const char* type) {
    ReportExpressionMessage(
        QStringLiteral("Cannot convert %1 to %2").arg(text, QLatin1String(type)));
}

}  // namespace

// Looks a name up without regard to case and builds a fresh node of the class its kind names, or
// returns nullptr for an unknown name.
std::shared_ptr<TFunction> CreateFunction(QStringView name) {
    // Upper-case the name into a small buffer; longer or non-ASCII names are no function.
    char upper[12];
    // Twelve characters cover the longest name in the table, so a longer name can be refused
    // before the lookup.
    if (name.size() > qsizetype(sizeof upper)) return nullptr;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c >= 128) return nullptr;
        // Only a to z are shifted; other ASCII characters pass as they are, so "sqrt" becomes the
        // key "SQRT".
        upper[i] = char(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    const std::string_view key(upper, std::size_t(name.size()));
    // lower_bound needs the table in byte order of the names, which is why SQR sits before SQRT
    // and LN before LOWER; a new entry must keep that order, and the array size must equal the
    // entry count, since spare slots would hold empty names that break the order.
    const auto it =
        std::lower_bound(kFunctions.begin(), kFunctions.end(), key,
                         [](const FunctionEntry& e, std::string_view k) { return e.name < k; });
    // lower_bound gives the first name not below the key, so only an exact match counts: "SQ"
    // lands on SQR and is refused.
    if (it == kFunctions.end() || it->name != key) return nullptr;

    // The name points into the table's string literals, which live for the whole program.
    const QLatin1String fnName(it->name.data(), qsizetype(it->name.size()));
    switch (it->kind) {
        case Kind::Cast:
            return std::make_shared<TTypeCast>(it->id, fnName);
        case Kind::Math:
            return std::make_shared<TMathExpression>(it->id, fnName);
        case Kind::Text:
            return std::make_shared<TStringExpression>(it->id, fnName);
        case Kind::Conditional:
            return std::make_shared<TConditional>(it->id, fnName);
    }
    return nullptr;
}

// --- TTypeCast ---

TTypeCast::TTypeCast(TFunctionId id, QLatin1String name) : TFunction(id, name) {
    // The id picks the result type; STRING and any id not listed fall to etString.
    switch (id) {
        case fnFloat:
            type_ = etFloat;
            break;
        case fnInteger:
            type_ = etInteger;
            break;
        case fnBoolean:
            type_ = etBoolean;
            break;
        case fnObject:
            type_ = etObject;
            break;
        case fnEnumerated:
            type_ = etEnumerated;
            break;
        default:
            type_ = etString;
            break;
    }
}

bool TTypeCast::ValidParameters() {
    if (params_.Count() != 1) return false;
    // ENUMERATED is in the table but is refused here with an exception rather than a false result.
    if (id_ == fnEnumerated) throw EExpression(QStringLiteral("Cannot cast to enumerated"));
    return true;
}

QString TTypeCast::AsString() const {
    // Each reading answers only for the cast's own type and leaves the others to TExpression,
    // which converts from that one; INTEGER(x) read as a float goes through AsInteger.
    if (type_ != etString) return TExpression::AsString();
    return params_[0].AsString();
}

long double TTypeCast::AsFloat() const {
    if (type_ != etFloat) return TExpression::AsFloat();
    const IValue& x = params_[0];
    // A parameter of any other type is read as a float directly; only text is parsed.
    if (x.ExprType() != etString) return x.AsFloat();
    const QString text = x.AsString();
    long double value = 0;
    if (!TextToFloat(text, value, QLatin1Char('.'))) {
        ReportCannotConvert(text, "float");
        return 0;
    }
    // The result is narrowed to double precision, as CheckedFloat does for other float results.
    return static_cast<double>(value);
}

std::int64_t TTypeCast::AsInteger() const {
    if (type_ != etInteger) return TExpression::AsInteger();
    const IValue& x = params_[0];
    // Text goes through TextToInt64, so " $FF " gives 255; a float is cut toward zero by
    // FloatToInt64, so 2.9 gives 2 and -2.9 gives -2.
    switch (x.ExprType()) {
        case etString: {
            const QString text = x.AsString();
            std::int64_t value = 0;
            if (!TextToInt64(text, value)) {
                ReportCannotConvert(text, "integer");
                return 0;
            }
            return value;
        }
        case etFloat:
            return FloatToInt64(x.AsFloat());
        default:
            return x.AsInteger();
    }
}

bool TTypeCast::AsBoolean() const {
    if (type_ != etBoolean) return TExpression::AsBoolean();
    const IValue& x = params_[0];
    switch (x.ExprType()) {
        case etString: {
            const QString text = x.AsString();
            bool value = false;
            if (!TextToBoolean(text, value)) ReportCannotConvert(text, "Boolean");
            return value;
        }
        case etFloat:
            // A nonzero number is true, so 0.5 gives true.
            return x.AsFloat() != 0;
        case etInteger:
            return x.AsInteger() != 0;
        default:
            return x.AsBoolean();
    }
}

ExprObjectPtr TTypeCast::AsObject() const {
    if (type_ != etObject) return TExpression::AsObject();
    const IValue& x = params_[0];
    if (x.ExprType() == etObject) return x.AsObject();
    ReportExpressionMessage(QStringLiteral("Type %1 is incompatible with type %2")
                                .arg(x.TypeName(), ExprTypeName(etObject)));
    return nullptr;
}

// --- TMathExpression ---

bool TMathExpression::ValidParameters() {
    // Any type but text and object counts as a number, so integer, float, Boolean and enumerated
    // parameters pass.
    const auto number = [this](int i) {
        const TExprType type = params_.TypeOf(i);
        return type != etString && type != etObject;
    };
    switch (id_) {
        case fnPi:
            return true;
        case fnPower:
            return params_.Count() == 2 && number(0) && number(1);
        default:
            return params_.Count() == 1 && number(0);
    }
}

TExprType TMathExpression::ExprType() const {
    return id_ == fnTrunc || id_ == fnRound ? etInteger : etFloat;
}

long double TMathExpression::AsFloat() const {
    // TRUNC and ROUND answer as floats through TExpression, which widens their integer result.
    if (id_ == fnTrunc || id_ == fnRound) return TExpression::AsFloat();
    if (id_ == fnPi) return static_cast<double>(std::numbers::pi_v<long double>);
    // Each one-parameter function reads its parameter as a float; CheckedFloat turns a NaN, as
    // from SQRT(-1), into a reported message and 0.
    const long double x = params_[0].AsFloat();
    switch (id_) {
        case fnAbs:
            return CheckedFloat(std::fabs(x));
        case fnArcTan:
            return CheckedFloat(std::atan(x));
        case fnCos:
            return CheckedFloat(std::cos(x));
        case fnSin:
            return CheckedFloat(std::sin(x));
        case fnExp:
            return CheckedFloat(std::exp(x));
        case fnLn:
            return CheckedFloat(std::log(x));
        case fnSqrt:
            return CheckedFloat(std::sqrt(x));
        case fnFrac:
            // FRAC keeps the sign: -2.75 gives -0.75, and INT of it gives -2.
            return CheckedFloat(x - std::trunc(x));
        case fnInt:
            return CheckedFloat(std::trunc(x));
        case fnSqr:
            return CheckedFloat(x * x);
        case fnPower:
            return ExprPower(x, params_[1].AsFloat());
        default:
            return 0;
    }
}

std::int64_t TMathExpression::AsInteger() const {
    if (id_ != fnTrunc && id_ != fnRound) return TExpression::AsInteger();
    // ROUND(2.5) gives 2 and ROUND(3.5) gives 4; TRUNC(-2.7) is cut toward zero by FloatToInt64 to
    // -2.
    const long double x = params_[0].AsFloat();
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    return FloatToInt64(id_ == fnRound ? std::nearbyint(x) : x);
}

// --- TStringExpression ---

bool TStringExpression::ValidParameters() {
    const auto text = [this](int i) {
        // Any type but object counts as text, since it is read with AsString; the index check lets
        // the lambda be asked about a parameter that was not given.
        return i < params_.Count() && params_.TypeOf(i) != etObject;
    };
    switch (id_) {
        case fnCopy:
            // Both COPY positions must be typed exactly integer, so a float position is refused.
            return params_.Count() == 3 && text(0) && params_.TypeOf(1) == etInteger &&
                   params_.TypeOf(2) == etInteger;
        case fnPos:
            return params_.Count() == 2 && text(0) && text(1);
        default:
            return params_.Count() == 1 && text(0);
    }
}

TExprType TStringExpression::ExprType() const {
    return id_ == fnPos || id_ == fnLength ? etInteger : etString;
}

QString TStringExpression::AsString() const {
    if (id_ == fnPos || id_ == fnLength) return TExpression::AsString();
    QString text = params_[0].AsString();
    switch (id_) {
        case fnUpper:
            return MapAsciiCase(std::move(text), u'a', u'A');
        case fnLower:
            return MapAsciiCase(std::move(text), u'A', u'a');
        case fnCopy: {
            const std::int64_t start = params_[1].AsInteger();
            return CopyText(text, start, params_[2].AsInteger());
        }
        case fnTrim:
            return TrimText(text, true, true);
        case fnLTrim:
            return TrimText(text, true, false);
        case fnRTrim:
            return TrimText(text, false, true);
        default:
            return text;
    }
}

std::int64_t TStringExpression::AsInteger() const {
    // LENGTH counts UTF-16 units, so a character outside the basic plane counts as two.
    if (id_ == fnLength) return params_[0].AsString().size();
    if (id_ != fnPos) return TExpression::AsInteger();
    // POS takes the sought text first and the searched text second and answers 1-based: POS('lo',
    // 'Hello') is 3 + 1 = 4, and a miss gives -1 + 1 = 0.
    const QString sub = params_[0].AsString();
    // Empty sought text gives 0, where indexOf would find it at 0 and give 1.
    if (sub.isEmpty()) return 0;
    return params_[1].AsString().indexOf(sub) + 1;
}

// --- TConditional ---

bool TConditional::ValidParameters() {
    // Each check reports a message instead of returning false, and the result is true in every
    // case; the count guards keep TypeOf from being asked about absent parameters.
    if (params_.Count() != 3) ReportExpressionMessage(QStringLiteral("IF must have 3 parameters"));
    if (params_.Count() >= 1 && params_.TypeOf(0) != etBoolean) {
        ReportExpressionMessage(QStringLiteral("First parameter to If must be Boolean"));
    }
    if (params_.Count() >= 3 && params_.TypeOf(1) != params_.TypeOf(2)) {
        ReportExpressionMessage(QStringLiteral("IF options must be the same type"));
    }
    return true;
}

TExprType TConditional::ExprType() const {
    // A call with too few parameters was still built; a missing branch reads as empty text.
    return params_.Count() >= 2 ? params_.TypeOf(1) : etString;
}

const IValue* TConditional::Chosen() const {
    // A true first parameter picks the second, anything else the third; only the chosen branch is
    // evaluated.
    const int index = params_.Count() >= 1 && params_[0].AsBoolean() ? 1 : 2;
    // nullptr when that branch was not given, as for a false IF with two parameters.
    return index < params_.Count() ? &params_[index] : nullptr;
}

QString TConditional::AsString() const {
    // A non-text IF is formatted by TExpression, which calls back into the reading of its own type
    // and so through Chosen.
    if (ExprType() != etString) return TExpression::AsString();
    const IValue* chosen = Chosen();
    return chosen ? chosen->AsString() : QString();
}

long double TConditional::AsFloat() const {
    // The number, Boolean and object readings read the chosen branch as asked, without a type
    // check; a missing branch gives 0, false or nullptr.
    const IValue* chosen = Chosen();
    return chosen ? chosen->AsFloat() : 0;
}

std::int64_t TConditional::AsInteger() const {
    const IValue* chosen = Chosen();
    return chosen ? chosen->AsInteger() : 0;
}

bool TConditional::AsBoolean() const {
    const IValue* chosen = Chosen();
    return chosen ? chosen->AsBoolean() : false;
}

ExprObjectPtr TConditional::AsObject() const {
    const IValue* chosen = Chosen();
    return chosen ? chosen->AsObject() : nullptr;
}
