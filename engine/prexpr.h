// The evaluator of complex expressions (the text between braces). It parses a text into a tree of
// typed values that is read on demand. It knows no variables: the engine has replaced them with
// literals before the text arrives.
#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

// Type codes of values. The order matters: the common type of two operands is the lower code.
enum TExprType : int { etObject, etString, etFloat, etInteger, etEnumerated, etBoolean };

// Operators in their fixed order.
enum TOperator : int {
    opNot,
    opExp,
    opMult,
    opDivide,
    opDiv,
    opMod,
    opAnd,
    opShl,
    opShr,
    opPlus,
    opMinus,
    opOr,
    opXor,
    opEq,
    opNEq,
    opLT,
    opGT,
    opLTE,
    opGTE
};

// "Object", "String", "Float", "Integer", "Enumerated", "Boolean".
QString ExprTypeName(TExprType type);
// "opNot" ... "opGTE", the names messages use.
QString OperatorName(TOperator op);

// The evaluator's exception; its message is shown as it stands.
class EExpression : public std::exception {
public:
    explicit EExpression(const QString& message);
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;
};

class IValue;
using IValuePtr = std::shared_ptr<IValue>;

// An object value with named properties. No expression text produces one; a host may.
class IExprObject {
public:
    virtual ~IExprObject() = default;
    // The value of a property named in upper case, or null when there is none.
    virtual IValuePtr Property(const QString& upperName) = 0;
};
using ExprObjectPtr = std::shared_ptr<IExprObject>;

// Describes an enumerated type: its name and the names of its values.
struct TTypeInfo {
    QString name;
    QStringList values;
};

// A value of the tree. Reading a value as a type it cannot give reports a message and gives a
// neutral value, except AsString, which raises EExpression; so does any reading that needs the
// text of such a value (FLOAT of a text that is an object underneath).
class IValue {
public:
    virtual ~IValue() = default;
    // False when a function's parameters fail its test.
    virtual bool ValidParameters() = 0;
    // The enumeration of an Enumerated value, else null.
    virtual const TTypeInfo* TypeInfo() const = 0;
    virtual QString AsString() const = 0;
    virtual long double AsFloat() const = 0;
    virtual std::int64_t AsInteger() const = 0;
    virtual bool AsBoolean() const = 0;
    virtual ExprObjectPtr AsObject() const = 0;
    virtual TExprType ExprType() const = 0;
    virtual QString TypeName() const = 0;
};

// Common base of the nodes: the readings every type allows (Integer and Boolean as Float,
// Boolean as Integer, anything but objects as text) and the messages for the others.
class TExpression : public IValue {
public:
    bool ValidParameters() override { return true; }
    const TTypeInfo* TypeInfo() const override { return nullptr; }
    QString AsString() const override;
    long double AsFloat() const override;
    std::int64_t AsInteger() const override;
    bool AsBoolean() const override;
    ExprObjectPtr AsObject() const override;
    QString TypeName() const override { return ExprTypeName(ExprType()); }
};

class TStringLiteral : public TExpression {
public:
    explicit TStringLiteral(QString value) : value_(std::move(value)) {}
    QString AsString() const override { return value_; }
    TExprType ExprType() const override { return etString; }

private:
    QString value_;
};

class TFloatLiteral : public TExpression {
public:
    explicit TFloatLiteral(double value) : value_(value) {}
    long double AsFloat() const override { return value_; }
    TExprType ExprType() const override { return etFloat; }

private:
    double value_;
};

class TIntegerLiteral : public TExpression {
public:
    explicit TIntegerLiteral(std::int64_t value) : value_(value) {}
    std::int64_t AsInteger() const override { return value_; }
    TExprType ExprType() const override { return etInteger; }

private:
    std::int64_t value_;
};

class TBooleanLiteral : public TExpression {
public:
    explicit TBooleanLiteral(bool value) : value_(value) {}
    bool AsBoolean() const override { return value_; }
    TExprType ExprType() const override { return etBoolean; }

private:
    bool value_;
};

// NOT, + or - applied to one operand; the constructor raises EExpression for other operators
// and for operand types the operator does not take.
class TUnaryOp : public TExpression {
public:
    TUnaryOp(TOperator op, IValuePtr operand);
    long double AsFloat() const override;
    std::int64_t AsInteger() const override;
    bool AsBoolean() const override;
    TExprType ExprType() const override { return type_; }

private:
    TOperator op_;
    IValuePtr operand_;
    TExprType type_;
};

// An arithmetic, logical or concatenating operator; the constructor raises EExpression when the
// operands' common type does not take the operator.
class TBinaryOp : public TExpression {
public:
    TBinaryOp(TOperator op, IValuePtr left, IValuePtr right);
    QString AsString() const override;
    long double AsFloat() const override;
    std::int64_t AsInteger() const override;
    bool AsBoolean() const override;
    TExprType ExprType() const override { return type_; }
    TExprType OperandType() const { return common_; }

private:
    TOperator op_;
    IValuePtr left_;
    IValuePtr right_;
    TExprType common_;
    TExprType type_;
};

// = <> < > <= >=, comparing by the operands' common type; always Boolean.
class TRelationalOp : public TExpression {
public:
    TRelationalOp(TOperator op, IValuePtr left, IValuePtr right);
    bool AsBoolean() const override;
    TExprType ExprType() const override { return etBoolean; }
    TExprType OperandType() const { return common_; }

private:
    TOperator op_;
    IValuePtr left_;
    IValuePtr right_;
    TExprType common_;
};

// A property of an object value, looked up when the node is built; raises EExpression when the
// operand gives no object or the object has no such property.
class TObjectProperty : public TExpression {
public:
    TObjectProperty(const IValuePtr& object, const QString& upperName);
    const TTypeInfo* TypeInfo() const override { return property_->TypeInfo(); }
    QString AsString() const override { return property_->AsString(); }
    long double AsFloat() const override { return property_->AsFloat(); }
    std::int64_t AsInteger() const override { return property_->AsInteger(); }
    bool AsBoolean() const override { return property_->AsBoolean(); }
    ExprObjectPtr AsObject() const override { return property_->AsObject(); }
    TExprType ExprType() const override { return property_->ExprType(); }

private:
    IValuePtr property_;
};

// The parameters of a function, in order.
class TParameterList {
public:
    void Add(IValuePtr value) { items_.append(std::move(value)); }
    int Count() const { return int(items_.size()); }
    const IValue& operator[](int i) const { return *items_[i]; }
    // The type of parameter i, or etObject when there is none.
    TExprType TypeOf(int i) const { return i < Count() ? items_[i]->ExprType() : etObject; }

private:
    QVarLengthArray<IValuePtr, 3> items_;
};

// The functions, one code each.
enum TFunctionId : int {
    fnString,
    fnFloat,
    fnInteger,
    fnBoolean,
    fnObject,
    fnEnumerated,
    fnTrunc,
    fnRound,
    fnAbs,
    fnArcTan,
    fnCos,
    fnSin,
    fnExp,
    fnLn,
    fnSqrt,
    fnFrac,
    fnInt,
    fnSqr,
    fnPi,
    fnPower,
    fnUpper,
    fnLower,
    fnCopy,
    fnPos,
    fnLength,
    fnTrim,
    fnLTrim,
    fnRTrim,
    fnIf
};

// A function call. The parser fills Params() and then asks ValidParameters().
class TFunction : public TExpression {
public:
    TFunction(TFunctionId id, QLatin1String name) : id_(id), name_(name) {}
    TParameterList& Params() { return params_; }
    TFunctionId Id() const { return id_; }
    // The name that "Invalid parameters to %s" shows.
    virtual QString Name() const { return name_; }

protected:
    TFunctionId id_;
    QLatin1String name_;
    TParameterList params_;
};

// STRING, FLOAT, INTEGER, BOOLEAN, OBJECT, ENUMERATED.
class TTypeCast : public TFunction {
public:
    TTypeCast(TFunctionId id, QLatin1String name);
    bool ValidParameters() override;
    QString Name() const override { return QStringLiteral("typecast"); }
    QString AsString() const override;
    long double AsFloat() const override;
    std::int64_t AsInteger() const override;
    bool AsBoolean() const override;
    ExprObjectPtr AsObject() const override;
    TExprType ExprType() const override { return type_; }

private:
    TExprType type_;
};

// TRUNC, ROUND, ABS, ARCTAN, COS, SIN, EXP, LN, SQRT, FRAC, INT, SQR, PI, POWER.
class TMathExpression : public TFunction {
public:
    using TFunction::TFunction;
    bool ValidParameters() override;
    long double AsFloat() const override;
    std::int64_t AsInteger() const override;
    TExprType ExprType() const override;
};

// UPPER, LOWER, COPY, POS, LENGTH, TRIM, LTRIM, RTRIM.
class TStringExpression : public TFunction {
public:
    using TFunction::TFunction;
    bool ValidParameters() override;
    QString AsString() const override;
    std::int64_t AsInteger() const override;
    TExprType ExprType() const override;
};

// IF(c, a, b): a when c is TRUE, else b; only the chosen branch is read.
class TConditional : public TFunction {
public:
    using TFunction::TFunction;
    bool ValidParameters() override;  // reports what is wrong but accepts the call
    QString AsString() const override;
    long double AsFloat() const override;
    std::int64_t AsInteger() const override;
    bool AsBoolean() const override;
    ExprObjectPtr AsObject() const override;
    TExprType ExprType() const override;

private:
    const IValue* Chosen() const;
};

// The function called name (any case), without parameters yet; null when there is none.
std::shared_ptr<TFunction> CreateFunction(QStringView name);

// Receives every message of the evaluator, already prefixed with "Line: N ".
using ExpressionReporter = std::function<void(const QString& text)>;
// Installs the receiver of messages; the default writes them to standard error.
void SetExpressionReporter(ExpressionReporter reporter);

// Parses text; messages go, unless silent, to the reporter as "Line: " + line + " " + message.
// Returns false (value empty) when the text is not a valid expression. The line number and the
// silent switch also serve the messages of later readings of the tree.
bool CreateExpression(const QString& text, int lineNumber, bool silent, IValuePtr& value);
// Parse and read the root's text or Boolean value; false when parsing failed or reading raised
// EExpression. Never throws.
bool EvaluateExpressionText(const QString& text, int lineNumber, bool silent, QString& result);
bool EvaluateExpressionBool(const QString& text, int lineNumber, bool silent, bool& result);

// Shows a message with the current line number unless the current evaluation is silent.
void ReportExpressionMessage(const QString& message);
// Refuses a text whose braces nest beyond what the evaluator takes, with the evaluator's own
// message; always false.
bool RefuseDeepExpression(int lineNumber, bool silent);

// Float helpers shared by operators and functions. CheckedFloat stores a result as a double and
// turns a result with no real value into 0 with "Invalid floating point operation".
long double CheckedFloat(long double value);
// base raised to exponent; 0 with a message for a zero base with a negative exponent or a
// result with no real value.
long double ExprPower(long double base, long double exponent);
// The integer part of a float as 64 bits; 0 with a message when it does not fit.
std::int64_t FloatToInt64(long double value);
