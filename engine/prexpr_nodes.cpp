// Values of the expression tree: literals, operators, object properties, and the readings and
// conversions every node shares.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/numformat.h"
#include "engine/prexpr.h"

namespace {

// Indexed by the value of TExprType, so the order here must follow the enum; ExprTypeName gives
// empty text outside it.
const char* const kTypeNames[] = {"Object", "String", "Float", "Integer", "Enumerated", "Boolean"};

// Indexed by the value of TOperator, in the same order as the enum.
const char* const kOperatorNames[] = {
    "opNot",   "opExp", "opMult", "opDivide", "opDiv", "opMod", "opAnd", "opShl", "opShr", "opPlus",
    "opMinus", "opOr",  "opXor",  "opEq",     "opNEq", "opLT",  "opGT",  "opLTE", "opGTE"};

QString CannotRead(TExprType type, const char* as) {
    return QStringLiteral("Cannot read %1 as %2").arg(ExprTypeName(type), QLatin1String(as));
}

void CheckObjectOperands(const IValue& left, const IValue& right) {
    const TExprType l = left.ExprType();
    const TExprType r = right.ExprType();
    // Throws when exactly one side is an object; taking the lower type as common would otherwise
    // make a mixed pair an object operation.
    if ((l == etObject) != (r == etObject)) {
        throw EExpression(QStringLiteral("Type %1 is incompatible with type %2")
                              .arg(ExprTypeName(l), ExprTypeName(r)));
    }
}

[[noreturn]] void ThrowIncompatible(TOperator op, TExprType type) {
    throw EExpression(QStringLiteral("Operator %1 incompatible with %2")
                          .arg(OperatorName(op), ExprTypeName(type)));
}

// The result type of a two-operand operator on its common operand type, or -1 when the
// combination is not allowed.
int BinaryResultType(TOperator op, TExprType common) {
    switch (common) {
        case etString:
            // Text only joins with +.
            return op == opPlus ? etString : -1;
        case etFloat:
            // Floats allow ^, *, /, + and -; DIV, MOD and the bit operators are refused.
            return op == opExp || op == opMult || op == opDivide || op == opPlus || op == opMinus
                       ? etFloat
                       : -1;
        case etInteger:
            // / on two integers gives a float, 7 / 2 = 3.5, while DIV stays integer, 7 DIV 2 = 3.
            if (op == opExp || op == opDivide) return etFloat;
            // The range relies on the order of TOperator: it covers *, DIV, MOD, AND, SHL, SHR, +,
            // -, OR and XOR.
            return op >= opMult && op <= opXor ? etInteger : -1;
        case etBoolean:
            return op == opAnd || op == opOr || op == opXor ? etBoolean : -1;
        default:
            return -1;
    }
}

// Two's complement arithmetic: a script's overflow wraps instead of being undefined.
std::int64_t Wrap(std::uint64_t value) {
    // Converting an out-of-range unsigned value to a signed type is modular since C++20, so
    // INT64_MAX + 1 gives INT64_MIN.
    return static_cast<std::int64_t>(value);
}

std::int64_t IntegerOp(TOperator op, std::int64_t a, std::int64_t b) {
    const auto ua = static_cast<std::uint64_t>(a);
    const auto ub = static_cast<std::uint64_t>(b);
    // Only the low eight bits of the count are used: a shift by 256 leaves the value unchanged,
    // while counts 64 to 255 give 0.
    const unsigned shift = static_cast<unsigned>(ub & 0xFF);
    switch (op) {
        case opMult:
            return Wrap(ua * ub);
        case opDiv:
        case opMod:
            if (b == 0) {
                ReportExpressionMessage(QStringLiteral("Cannot divide by zero"));
                return 0;
            }
            if (b == -1) return op == opDiv ? Wrap(0 - ua) : 0;  // INT64_MIN / -1 traps
            // Division truncates toward zero: -7 DIV 2 is -3 and -7 MOD 2 is -1.
            return op == opDiv ? a / b : a % b;
        case opAnd:
            return a & b;
        case opShl:
            return shift < 64 ? Wrap(ua << shift) : 0;
        case opShr:
            // SHR shifts the unsigned bits, so -1 SHR 1 gives INT64_MAX.
            return shift < 64 ? Wrap(ua >> shift) : 0;
        case opPlus:
            return Wrap(ua + ub);
        case opMinus:
            return Wrap(ua - ub);
        case opOr:
            return a | b;
        case opXor:
            return a ^ b;
        default:
            return 0;
    }
}

long double FloatOp(TOperator op, long double a, long double b) {
    switch (op) {
        case opExp:
            return ExprPower(a, b);
        case opMult:
            return CheckedFloat(a * b);
        case opDivide:
            if (b == 0) {
                ReportExpressionMessage(QStringLiteral("Cannot divide by zero"));
                return 0;
            }
            return CheckedFloat(a / b);
        case opPlus:
            return CheckedFloat(a + b);
        case opMinus:
            return CheckedFloat(a - b);
        default:
            return 0;
    }
}

// Applies a relational operator to the sign of a comparison (<0, 0, >0).
bool Compare(TOperator op, int order) {
    switch (op) {
        case opEq:
            return order == 0;
        case opNEq:
            return order != 0;
        case opLT:
            return order < 0;
        case opGT:
            return order > 0;
        case opLTE:
            return order <= 0;
        case opGTE:
            return order >= 0;
        default:
            return false;
    }
}

template <typename T>
int Order(T a, T b) {
    // Uses only <, so two values neither of which is less count as equal.
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

QString ExprTypeName(TExprType type) {
    const int index = int(type);
    return index >= 0 && index <= etBoolean ? QString(QLatin1String(kTypeNames[index])) : QString();
}

QString OperatorName(TOperator op) {
    const int index = int(op);
    return index >= 0 && index <= opGTE ? QString(QLatin1String(kOperatorNames[index])) : QString();
}

// Keeps the message both as QString and as a UTF-8 std::string.
EExpression::EExpression(const QString& message)
    : message_(message), utf8_(message.toStdString()) {}

long double CheckedFloat(long double value) {
    // Only NaN is reported; infinities pass, and every other value is narrowed to double
    // precision.
    if (std::isnan(value)) {
        ReportExpressionMessage(QStringLiteral("Invalid floating point operation"));
        return 0;
    }
    return static_cast<double>(value);
}

long double ExprPower(long double base, long double exponent) {
    // Zero to a negative power is reported as division by zero; a negative base with a fractional
    // exponent makes pow give NaN, which CheckedFloat reports.
    if (base == 0 && exponent < 0) {
        ReportExpressionMessage(QStringLiteral("Cannot divide by zero"));
        return 0;
    }
    return CheckedFloat(std::pow(base, exponent));
}

std::int64_t FloatToInt64(long double value) {
    // 2^63 is exact as a long double; anything at or beyond it (or a NaN) does not fit.
    constexpr long double kLimit = 9223372036854775808.0L;
    const long double whole = std::trunc(value);
    // The negated test also catches NaN, since any comparison with NaN is false; -2^63 fits, while
    // 1e19 is reported and gives 0.
    if (!(whole >= -kLimit && whole < kLimit)) {
        ReportExpressionMessage(QStringLiteral("Invalid floating point operation"));
        return 0;
    }
    return static_cast<std::int64_t>(whole);
}

// --- TExpression: readings by type ---

QString TExpression::AsString() const {
    // Each base reading converts from the node's own type by calling that type's reading, so a
    // subclass needs to override only its own; text, object and enumerated nodes that reach here
    // throw.
    switch (ExprType()) {
        case etFloat:
            return FloatToStrGeneral(AsFloat());
        case etInteger:
            return QString::number(AsInteger());
        case etBoolean:
            // These words are the ones TextToBoolean accepts, so a BOOLEAN cast reads them back.
            return AsBoolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        default:
            throw EExpression(CannotRead(ExprType(), "String"));
    }
}

long double TExpression::AsFloat() const {
    switch (ExprType()) {
        case etInteger:
            return static_cast<long double>(AsInteger());
        case etBoolean:
            return AsBoolean() ? 1 : 0;
        default:
            ReportExpressionMessage(CannotRead(ExprType(), "Float"));
            return 0;
    }
}

std::int64_t TExpression::AsInteger() const {
    // A float node is refused here; turning a float into an integer takes the INTEGER cast, TRUNC
    // or ROUND.
    if (ExprType() == etBoolean) return AsBoolean() ? 1 : 0;
    ReportExpressionMessage(CannotRead(ExprType(), "Integer"));
    return 0;
}

bool TExpression::AsBoolean() const {
    ReportExpressionMessage(CannotRead(ExprType(), "boolean"));
    return false;
}

ExprObjectPtr TExpression::AsObject() const {
    ReportExpressionMessage(CannotRead(ExprType(), "object"));
    return nullptr;
}

// --- TUnaryOp ---

TUnaryOp::TUnaryOp(TOperator op, IValuePtr operand)
    : op_(op), operand_(std::move(operand)), type_(operand_->ExprType()) {
    if (op != opNot && op != opPlus && op != opMinus) {
        throw EExpression(OperatorName(op) + QStringLiteral(" is not simple unary operator"));
    }
    const bool number = type_ == etFloat || type_ == etInteger;
    // NOT works bitwise on integers and logically on Booleans; + and - take only floats and
    // integers.
    const bool allowed = op == opNot ? (type_ == etInteger || type_ == etBoolean) : number;
    if (!allowed) ThrowIncompatible(op, type_);
}

long double TUnaryOp::AsFloat() const {
    if (type_ != etFloat) return TExpression::AsFloat();
    const long double value = operand_->AsFloat();
    return op_ == opMinus ? -value : value;
}

std::int64_t TUnaryOp::AsInteger() const {
    if (type_ != etInteger) return TExpression::AsInteger();
    const std::int64_t value = operand_->AsInteger();
    if (op_ == opNot) return ~value;
    // Negation wraps, so -INT64_MIN stays INT64_MIN, and NOT 5 above gives -6.
    return op_ == opMinus ? Wrap(0 - static_cast<std::uint64_t>(value)) : value;
}

bool TUnaryOp::AsBoolean() const {
    if (type_ != etBoolean) return TExpression::AsBoolean();
    return !operand_->AsBoolean();
}

// --- TBinaryOp ---

TBinaryOp::TBinaryOp(TOperator op, IValuePtr left, IValuePtr right)
    : op_(op), left_(std::move(left)), right_(std::move(right)) {
    CheckObjectOperands(*left_, *right_);
    // Given the order in kTypeNames, the lower type wins: Integer with Float becomes Float, and
    // anything with String becomes String, so 'A' + 1 joins to 'A1'.
    common_ = std::min(left_->ExprType(), right_->ExprType());
    const int type = BinaryResultType(op, common_);
    if (type < 0) ThrowIncompatible(op, common_);
    type_ = TExprType(type);
}

QString TBinaryOp::AsString() const {
    if (type_ != etString) return TExpression::AsString();
    return left_->AsString() + right_->AsString();
}

long double TBinaryOp::AsFloat() const {
    if (type_ != etFloat) return TExpression::AsFloat();
    // Reading the left side into a local first fixes left-before-right evaluation, which a single
    // call with both arguments would leave unspecified.
    const long double a = left_->AsFloat();
    return FloatOp(op_, a, right_->AsFloat());
}

std::int64_t TBinaryOp::AsInteger() const {
    if (type_ != etInteger) return TExpression::AsInteger();
    const std::int64_t a = left_->AsInteger();
    return IntegerOp(op_, a, right_->AsInteger());
}

bool TBinaryOp::AsBoolean() const {
    if (type_ != etBoolean) return TExpression::AsBoolean();
    // AND and OR read the right operand only when it decides the result.
    switch (op_) {
        case opAnd:
            return left_->AsBoolean() && right_->AsBoolean();
        case opOr:
            return left_->AsBoolean() || right_->AsBoolean();
        default: {
            const bool a = left_->AsBoolean();
            // The remaining Boolean operator is XOR, true when the two sides differ.
            return a != right_->AsBoolean();
        }
    }
}

// --- TRelationalOp ---

TRelationalOp::TRelationalOp(TOperator op, IValuePtr left, IValuePtr right)
    : op_(op), left_(std::move(left)), right_(std::move(right)) {
    if (op < opEq || op > opGTE) ThrowIncompatible(op, etBoolean);
    CheckObjectOperands(*left_, *right_);
    common_ = std::min(left_->ExprType(), right_->ExprType());
    // Boolean operands are refused only when read, with their own message.
    const bool equality = op == opEq || op == opNEq;
    // Enumerated operands are never comparable, objects only with = and <>.
    if (common_ == etEnumerated || (common_ == etObject && !equality)) {
        ThrowIncompatible(op, common_);
    }
}

bool TRelationalOp::AsBoolean() const {
    switch (common_) {
        case etString: {
            const QString a = left_->AsString();
            // Compares UTF-16 units case-sensitively, so 'B' sorts before 'a'.
            return Compare(op_, QStringView(a).compare(right_->AsString(), Qt::CaseSensitive));
        }
        case etFloat: {
            const long double a = left_->AsFloat();
            // An integer against a float compares as floats, since the common type is Float.
            return Compare(op_, Order(a, right_->AsFloat()));
        }
        case etInteger: {
            const std::int64_t a = left_->AsInteger();
            return Compare(op_, Order(a, right_->AsInteger()));
        }
        case etBoolean:
            if (op_ != opEq && op_ != opNEq) {
                ReportExpressionMessage(
                    QStringLiteral("cannot apply %1 to boolean operands").arg(OperatorName(op_)));
                return false;
            }
            return Compare(op_, Order<int>(left_->AsBoolean(), right_->AsBoolean()));
        case etObject: {
            const ExprObjectPtr a = left_->AsObject();
            // Objects compare by pointer identity; the 1 for a mismatch only serves = and <>.
            return Compare(op_, a == right_->AsObject() ? 0 : 1);
        }
        default:
            return false;
    }
}

// --- TObjectProperty ---

TObjectProperty::TObjectProperty(const IValuePtr& object, const QString& upperName) {
    // A non-object gives no target and so the same Unknown Identifier error as a missing property.
    const ExprObjectPtr target = object->ExprType() == etObject ? object->AsObject() : nullptr;
    if (target) property_ = target->Property(upperName);
    if (!property_) throw EExpression(QStringLiteral("Unknown Identifier ") + upperName);
}
