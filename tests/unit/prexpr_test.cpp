// The expression evaluator: text in, type and text value out, messages out.
#include <gtest/gtest.h>

#include <ostream>

#include "engine/numformat.h"
#include "engine/prexpr.h"

// gtest uses this overload to print QString values in failure messages as quoted text.
static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Compared with int(ExprType()), so it must differ from every etXxx value.
constexpr int kNoValue = -1;  // the text is not a valid expression
// The line passed to each parse. Messages that carry it are matched without that prefix.
constexpr int kLine = 7;

// One expression: its type (or kNoValue), its text value, and the messages shown on the way,
// without their "Line: 7 " prefix and separated by "|".
struct Case {
    const char* text;
    int type;
    const char* value;
    const char* messages;
};

class PrexprTest : public ::testing::Test {
protected:
    // formatSettings() is shared state, so each test starts with '.' as its separator. The
    // reporter keeps whole any message that lacks the line prefix.
    void SetUp() override {
        formatSettings().decimalSeparator = '.';
        SetExpressionReporter([this](const QString& text) {
            const QString prefix = QStringLiteral("Line: %1 ").arg(kLine);
            messages_ << (text.startsWith(prefix) ? text.mid(prefix.size()) : text);
        });
    }
    // Removes the reporter that captures this fixture and restores the separator a test may have
    // changed.
    void TearDown() override {
        SetExpressionReporter(nullptr);
        formatSettings().decimalSeparator = '.';
    }

    // Parses text, reads its text value, and checks what the case expects.
    void Expect(const Case& c) {
        SCOPED_TRACE(c.text);
        messages_.clear();
        IValuePtr value;
        // parsed must agree with whether value was set; the type is only read when it was.
        const bool parsed = CreateExpression(QString::fromUtf8(c.text), kLine, false, value);
        EXPECT_EQ(parsed, value != nullptr);
        EXPECT_EQ(parsed ? int(value->ExprType()) : kNoValue, c.type);
        if (parsed) {
            // AsString can report by itself, so messages are compared after it to include those
            // raised while reading.
            EXPECT_EQ(value->AsString(), QString::fromUtf8(c.value));
        }
        EXPECT_EQ(messages_.join(u'|'), QString::fromUtf8(c.messages));
    }
    void ExpectAll(std::initializer_list<Case> cases) {
        for (const Case& c : cases)
            Expect(c);
    }

    QStringList messages_;
};

// Powers group from the left, so 2^3^2 is (2^3)^2 = 64, not 512, and unary minus binds tighter, so
// -2^2 = 4. NOT and AND bind tighter than = and +: NOT 5 = 0 is (NOT 5) = 0, that is -6 = 0,
// FALSE, and 2 + 3 AND 1 is 2 + (3 AND 1) = 3. "/" gives a Float even for whole results.
TEST_F(PrexprTest, PrecedenceAndAssociativity) {
    ExpectAll({
        {"1+2*3", etInteger, "7", ""},
        {"(1+2)*3", etInteger, "9", ""},
        {"10-4-3", etInteger, "3", ""},
        {"100/10/5", etFloat, "2", ""},
        {"2^3^2", etFloat, "64", ""},
        {"2^10", etFloat, "1024", ""},
        {"-2^2", etFloat, "4", ""},
        {"-2^3", etFloat, "-8", ""},
        {"2^-1", etFloat, "0.5", ""},
        {"1 + 2 * 3 = 7", etBoolean, "TRUE", ""},
        {"NOT 5 = 0", etBoolean, "FALSE", ""},
        {"1 < 2 = TRUE", etBoolean, "TRUE", ""},
        {"2 + 3 AND 1", etInteger, "3", ""},
        {"- -3", etInteger, "3", ""},
        {"+4", etInteger, "4", ""},
    });
}

// Integer DIV truncates toward zero and MOD keeps the left sign, so -7 gives -3 and -1. + with a
// string joins text. On integers AND, OR, XOR and NOT work bit by bit: 6 AND 3 = 2 and NOT 0 = -1.
// A shift count of 260 acts as 4 while 64 clears the value, and SHR fills with zeros, so -1 SHR 60
// = 15. Overflow wraps, MIN DIV -1 gives MIN and MIN MOD -1 gives 0, both without a fault.
// Keywords match in any case.
TEST_F(PrexprTest, OperatorsByCommonType) {
    ExpectAll({
        {"7 MOD 3", etInteger, "1", ""},
        {"-7 DIV 2", etInteger, "-3", ""},
        {"-7 MOD 2", etInteger, "-1", ""},
        {"7 / 2", etFloat, "3.5", ""},
        {"7 DIV 2", etInteger, "3", ""},
        {"1.5 + 2", etFloat, "3.5", ""},
        {"0.1 + 0.2", etFloat, "0.3", ""},
        {"\"a\" + \"b\"", etString, "ab", ""},
        {"\"abc\" + 5", etString, "abc5", ""},
        {"2 + \"3\"", etString, "23", ""},
        {"TRUE + \"!\"", etString, "TRUE!", ""},
        {"TRUE AND 1", etInteger, "1", ""},
        {"TRUE + 1", etInteger, "2", ""},
        {"6 AND 3", etInteger, "2", ""},
        {"6 or 3", etInteger, "7", ""},
        {"6 Xor 3", etInteger, "5", ""},
        {"NOT 0", etInteger, "-1", ""},
        {"1 SHL 4", etInteger, "16", ""},
        {"1 SHL 260", etInteger, "16", ""},
        {"1 SHL 64", etInteger, "0", ""},
        {"-1 SHR 60", etInteger, "15", ""},
        {"TRUE XOR TRUE", etBoolean, "FALSE", ""},
        {"NOT FALSE", etBoolean, "TRUE", ""},
        {"TRUE ^ 2", etFloat, "1", ""},
        {"9223372036854775807 + 1", etInteger, "-9223372036854775808", ""},
        {"(-9223372036854775807 - 1) DIV -1", etInteger, "-9223372036854775808", ""},
        {"(-9223372036854775807 - 1) MOD -1", etInteger, "0", ""},
    });
}

// Each of these fails the whole parse: the operator's message comes first, then "Error Parsing
// Expression".
TEST_F(PrexprTest, OperatorTypeErrorsFailTheParse) {
    const char* const parseError = "|Error Parsing Expression";
    for (const auto& [text, message] : std::initializer_list<std::pair<const char*, QString>>{
             {"\"a\" - 1", "Operator opMinus incompatible with String"},
             {"\"a\" * \"b\"", "Operator opMult incompatible with String"},
             {"-\"a\"", "Operator opMinus incompatible with String"},
             {"NOT 1.5", "Operator opNot incompatible with Float"},
             {"-TRUE", "Operator opMinus incompatible with Boolean"},
             {"1.5 MOD 2", "Operator opMod incompatible with Float"},
             {"2.0 SHL 1", "Operator opShl incompatible with Float"},
             {"TRUE + FALSE", "Operator opPlus incompatible with Boolean"},
         }) {
        // The QByteArray temporary lives until the end of this full expression, so its pointer
        // stays valid for the whole Expect call.
        Expect({text, kNoValue, "", (message + parseError).toUtf8().constData()});
    }
    // Parentheses around a failure add their own message, once.
    Expect({"1 + ((\"a\" - 1))", kNoValue, "",
            "Operator opMinus incompatible with String|Error Parsing Expression|"
            "invalid sub-expression"});
}

// Text compares by character code with case counting ("B" < "a"). A number against text compares
// as text, so 10 < "9". Ordering two booleans reports a message and yields FALSE without failing
// the parse.
TEST_F(PrexprTest, Comparisons) {
    ExpectAll({
        {"\"abc\" = \"ABC\"", etBoolean, "FALSE", ""},
        {"\"abc\" < \"abd\"", etBoolean, "TRUE", ""},
        {"\"B\" < \"a\"", etBoolean, "TRUE", ""},
        {"\"ab\" < \"abc\"", etBoolean, "TRUE", ""},
        {"\"abc\" <= \"abc\"", etBoolean, "TRUE", ""},
        {"\"b\" >= \"abc\"", etBoolean, "TRUE", ""},
        {"1 = \"1\"", etBoolean, "TRUE", ""},
        {"10 < \"9\"", etBoolean, "TRUE", ""},
        {"1.5 > 1", etBoolean, "TRUE", ""},
        {"2 >= 2.0", etBoolean, "TRUE", ""},
        {"3 <> 3", etBoolean, "FALSE", ""},
        {"-1 < 1", etBoolean, "TRUE", ""},
        {"TRUE = 1", etBoolean, "TRUE", ""},
        {"TRUE <> FALSE", etBoolean, "TRUE", ""},
        {"TRUE < FALSE", etBoolean, "FALSE", "cannot apply opLT to boolean operands"},
        {"TRUE >= TRUE", etBoolean, "FALSE", "cannot apply opGTE to boolean operands"},
    });
}

// AND and OR skip the right side once the left decides; XOR always reads both. 1/0 reports and
// yields 0, so the inner comparison is 0 = 0, TRUE.
TEST_F(PrexprTest, AndOrReadTheRightOperandOnlyWhenNeeded) {
    ExpectAll({
        {"FALSE AND (1/0 = 0)", etBoolean, "FALSE", ""},
        {"TRUE OR (1/0 = 0)", etBoolean, "TRUE", ""},
        {"TRUE AND (1/0 = 0)", etBoolean, "TRUE", "Cannot divide by zero"},
        {"FALSE OR (1/0 = 0)", etBoolean, "TRUE", "Cannot divide by zero"},
        {"FALSE XOR (1/0 = 0)", etBoolean, "TRUE", "Cannot divide by zero"},
    });
}

// These faults report but still parse, and the value becomes 0. A negative base works with a whole
// exponent and fails with a fraction, 0^0 is 1, and overflow to INF reports nothing until INF -
// INF.
TEST_F(PrexprTest, DivisionAndPowerFaults) {
    ExpectAll({
        {"1/0", etFloat, "0", "Cannot divide by zero"},
        {"0/0", etFloat, "0", "Cannot divide by zero"},
        {"1.5/0.0", etFloat, "0", "Cannot divide by zero"},
        {"7 DIV 0", etInteger, "0", "Cannot divide by zero"},
        {"7 MOD 0", etInteger, "0", "Cannot divide by zero"},
        {"(-2)^2", etFloat, "4", ""},
        {"(-2)^3", etFloat, "-8", ""},
        {"0^2", etFloat, "0", ""},
        {"0^0", etFloat, "1", ""},
        {"0^-1", etFloat, "0", "Cannot divide by zero"},
        {"(-8)^(1/3)", etFloat, "0", "Invalid floating point operation"},
        {"POWER(-2, 3)", etFloat, "-8", ""},
        {"POWER(0, 3)", etFloat, "0", ""},
        {"POWER(-2, 0.5)", etFloat, "0", "Invalid floating point operation"},
        {"SQRT(-1)", etFloat, "0", "Invalid floating point operation"},
        {"TRUNC(1e30)", etInteger, "0", "Invalid floating point operation"},
        {"1e308 * 10", etFloat, "INF", ""},
        {"1e308 * 10 - 1e308 * 10", etFloat, "0", "Invalid floating point operation"},
    });
}

// A doubled quote stands for one quote, and an unterminated string keeps its text with a message.
// "$FFFFFFFF" reads as -1, tiny exponents underflow to 0 silently, "1." is accepted and leading
// zeros are ignored. Control characters such as \x01 and \x1f count as white space.
TEST_F(PrexprTest, Literals) {
    ExpectAll({
        {"\"a\"\"b\"", etString, "a\"b", ""},
        {"\"\"", etString, "", ""},
        {"\"abc", etString, "abc", "Unterminated string"},
        {"\"x\"\"", etString, "x\"", "Unterminated string"},
        {"$FF", etInteger, "255", ""},
        {"$ff + 1", etInteger, "256", ""},
        {"$FFFFFFFF", etInteger, "-1", ""},
        {"$000000007FFFFFFF", etInteger, "2147483647", ""},
        {"1e5", etFloat, "100000", ""},
        {"1E-5", etFloat, "1E-5", ""},
        {"1e-400", etFloat, "0", ""},
        {"-1e-400 = 0", etBoolean, "TRUE", ""},
        {"2.50", etFloat, "2.5", ""},
        {"1.", etFloat, "1", ""},
        {"007", etInteger, "7", ""},
        {"9223372036854775807", etInteger, "9223372036854775807", ""},
        {"TRUE", etBoolean, "TRUE", ""},
        {"false", etBoolean, "FALSE", ""},
        {"\t1\n+\r2 ", etInteger, "3", ""},
        {"\x01"
         "1\x1f",
         etInteger, "1", ""},
    });
}

// Only "-" may follow the exponent mark here, though TextToFloat accepts "+3e2". A whole number
// too large for the integer type is refused rather than read as a float. "$123456789" is refused
// while the 16-digit "$000000007FFFFFFF" reads. For "1 2.3.4" both the lexical and the syntax
// message are collected.
TEST_F(PrexprTest, LexicalErrors) {
    ExpectAll({
        {"$", kNoValue, "", "Invalid char in hex number"},
        {"$G", kNoValue, "", "Invalid char in hex number"},
        {"$123456789", kNoValue, "", "Bad numeric format"},
        {"1e+5", kNoValue, "", "Bad numeric format"},
        {"1e", kNoValue, "", "Bad numeric format"},
        {"1.2.3", kNoValue, "", "Bad numeric format"},
        {"1e5e3", kNoValue, "", "Bad numeric format"},
        {"1e5.3", kNoValue, "", "Bad numeric format"},
        {"12345678901234567890", kNoValue, "", "Bad numeric format"},
        {"1.000000000000000000000000000", kNoValue, "", "Bad numeric format"},
        {"1e999", kNoValue, "", "Bad numeric format"},
        {"1 + 2.3.4", kNoValue, "", "Bad numeric format"},
        {"1 2.3.4", kNoValue, "", "Bad numeric format|2 not appropriate"},
    });
    Expect({"1.00000000000000000000000000", etFloat, "1", ""});  // 28 characters still read
}

// Messages name operators by their internal names, such as opMult, and show unknown identifiers
// upper-cased. An unexpected token is named by its first character as written ("a", "A"). "< >"
// and "=<" are not operators, and ".5" or a non-ASCII character is a syntax error. Parentheses add
// "invalid sub-expression" after the first message.
TEST_F(PrexprTest, SyntaxErrors) {
    ExpectAll({
        {"", kNoValue, "", "Unexpected end of factor"},
        {"1 +", kNoValue, "", "Unexpected end of factor"},
        {"1 + )", kNoValue, "", "Unexpected end of factor"},
        {"1 2", kNoValue, "", "2 not appropriate"},
        {"1)", kNoValue, "", ") not appropriate"},
        {"1, 2", kNoValue, "", ", not appropriate"},
        {"2 abc", kNoValue, "", "a not appropriate"},
        {"* 2", kNoValue, "", "opMult not allowed here"},
        {"1 + DIV 2", kNoValue, "", "opDiv not allowed here"},
        {"= 1", kNoValue, "", "opEq not allowed here"},
        {"1 < > 2", kNoValue, "", "opGT not allowed here"},
        {"1 =< 2", kNoValue, "", "opLT not allowed here"},
        {"#", kNoValue, "", "Syntax error"},
        {".5", kNoValue, "", "Syntax error"},
        {"\xc3\xa9", kNoValue, "", "Syntax error"},
        {"()", kNoValue, "", "Unexpected end of factor|invalid sub-expression"},
        {"((1 +))", kNoValue, "", "Unexpected end of factor|invalid sub-expression"},
        {"(1", kNoValue, "", " ) expected"},
        {"(1 2)", kNoValue, "", " ) expected"},
        {"LENGTH(\"a\"", kNoValue, "", "Incorrectly formed parameters"},
        {"LENGTH(\"a\" 2)", kNoValue, "", "Incorrectly formed parameters"},
        {"LENGTH(,)", kNoValue, "", "Unexpected end of factor"},
        {"foo", kNoValue, "", "Unknown Identifier FOO"},
        {"ord(1)", kNoValue, "", "Unknown Identifier ORD"},
        {"ORDER", kNoValue, "", "Unknown Identifier ORDER"},
        {"1 ANDX 2", kNoValue, "", "A not appropriate"},
        {"Length_2(1)", kNoValue, "", "Unknown Identifier LENGTH_2"},
    });
}

// Failed casts report and yield 0 or FALSE but still parse. FLOAT and INTEGER trim spaces; INTEGER
// also reads "$" hex and truncates floats (-3.7 to -3). BOOLEAN takes "true" or "false" in any
// case and treats any non-zero number as TRUE. OBJECT of a number reports once per operand, and
// the comparison is still TRUE.
TEST_F(PrexprTest, Typecasts) {
    ExpectAll({
        {"STRING(12)", etString, "12", ""},
        {"STRING(1.5) + \"!\"", etString, "1.5!", ""},
        {"STRING(1 = 1)", etString, "TRUE", ""},
        {"FLOAT(\"2.5\")", etFloat, "2.5", ""},
        {"FLOAT(\" -1e3 \")", etFloat, "-1000", ""},
        {"FLOAT(\"2,5\")", etFloat, "0", "Cannot convert 2,5 to float"},
        {"FLOAT(3)", etFloat, "3", ""},
        {"FLOAT(TRUE)", etFloat, "1", ""},
        {"INTEGER(\"42\")", etInteger, "42", ""},
        {"INTEGER(\" -42 \")", etInteger, "-42", ""},
        {"INTEGER(\"$10\")", etInteger, "16", ""},
        {"INTEGER(\"4x\")", etInteger, "0", "Cannot convert 4x to integer"},
        {"INTEGER(\"99999999999999999999\")", etInteger, "0",
         "Cannot convert 99999999999999999999 to integer"},
        {"INTEGER(-3.7)", etInteger, "-3", ""},
        {"INTEGER(TRUE)", etInteger, "1", ""},
        {"BOOLEAN(\"true\")", etBoolean, "TRUE", ""},
        {"BOOLEAN(\"False\")", etBoolean, "FALSE", ""},
        {"BOOLEAN(\"yes\")", etBoolean, "FALSE", "Cannot convert yes to Boolean"},
        {"BOOLEAN(0.5)", etBoolean, "TRUE", ""},
        {"BOOLEAN(0)", etBoolean, "FALSE", ""},
        {"boolean(-2)", etBoolean, "TRUE", ""},
        {"OBJECT(1) = OBJECT(2)", etBoolean, "TRUE",
         "Type Integer is incompatible with type Object|"
         "Type Integer is incompatible with type Object"},
        {"STRING(1, 2)", kNoValue, "", "Invalid parameters to typecast"},
        {"FLOAT", kNoValue, "", "Invalid parameters to typecast"},
        {"ENUMERATED(1)", kNoValue, "", "Cannot cast to enumerated|Error Parsing Expression"},
    });
}

// ROUND sends halves to the even integer: 2.5 to 2, 3.5 to 4, -2.5 to -2. ABS returns a Float even
// for an integer, and floats print with 15 significant digits. PI ignores its arguments, while the
// other functions refuse a wrong count or a string at parse time.
TEST_F(PrexprTest, NumberFunctions) {
    ExpectAll({
        {"TRUNC(2.7)", etInteger, "2", ""},
        {"TRUNC(-2.7)", etInteger, "-2", ""},
        {"ROUND(2.5)", etInteger, "2", ""},
        {"ROUND(3.5)", etInteger, "4", ""},
        {"ROUND(-2.5)", etInteger, "-2", ""},
        {"ROUND(2.6)", etInteger, "3", ""},
        {"ABS(-3)", etFloat, "3", ""},
        {"ARCTAN(1) * 4", etFloat, "3.14159265358979", ""},
        {"COS(0)", etFloat, "1", ""},
        {"SIN(0)", etFloat, "0", ""},
        {"EXP(1)", etFloat, "2.71828182845905", ""},
        {"LN(EXP(2))", etFloat, "2", ""},
        {"SQRT(16)", etFloat, "4", ""},
        {"FRAC(-2.75)", etFloat, "-0.75", ""},
        {"INT(-2.75)", etFloat, "-2", ""},
        {"SQR(1.5)", etFloat, "2.25", ""},
        {"pi", etFloat, "3.14159265358979", ""},
        {"PI(1, \"x\")", etFloat, "3.14159265358979", ""},
        {"POWER(2, 0.5)", etFloat, "1.4142135623731", ""},
        {"SQRT(\"4\")", kNoValue, "", "Invalid parameters to SQRT"},
        {"ABS()", kNoValue, "", "Invalid parameters to ABS"},
        {"POWER(2)", kNoValue, "", "Invalid parameters to POWER"},
        {"ROUND(1, 2)", kNoValue, "", "Invalid parameters to ROUND"},
    });
}

// COPY counts from 1, treats a start of 0 like 1, and returns what is left, or empty text past the
// end or for a negative count; numbers are copied as their text. POS is 1-based and gives 0 for no
// match or an empty needle. In UPPER and LOWER the multi-byte characters come back unchanged. A
// float start or a missing argument fails the parse.
TEST_F(PrexprTest, TextFunctions) {
    ExpectAll({
        {"UPPER(\"abc\")", etString, "ABC", ""},
        {"UPPER(\"a\xc3\xa9z\")", etString, "A\xc3\xa9Z", ""},
        {"LOWER(\"\xc3\x80"
         "BC\")",
         etString,
         "\xc3\x80"
         "bc",
         ""},
        {"COPY(\"abcdef\", 2, 3)", etString, "bcd", ""},
        {"COPY(\"abc\", 0, 2)", etString, "ab", ""},
        {"COPY(\"abc\", 3, 10)", etString, "c", ""},
        {"COPY(\"abc\", 4, 1)", etString, "", ""},
        {"COPY(\"abc\", 2, -1)", etString, "", ""},
        {"COPY(12345, 2, 2)", etString, "23", ""},
        {"POS(\"c\", \"abc\")", etInteger, "3", ""},
        {"POS(\"x\", \"abc\")", etInteger, "0", ""},
        {"POS(\"\", \"abc\")", etInteger, "0", ""},
        {"LENGTH(\"\")", etInteger, "0", ""},
        {"Length(12345)", etInteger, "5", ""},
        {"TRIM(\"  a b \t\")", etString, "a b", ""},
        {"LTRIM(\" a \")", etString, "a ", ""},
        {"RTRIM(\" a \")", etString, " a", ""},
        {"COPY(\"abc\", 1.0, 2)", kNoValue, "", "Invalid parameters to COPY"},
        {"COPY(\"abc\", 1)", kNoValue, "", "Invalid parameters to COPY"},
        {"POS(\"a\")", kNoValue, "", "Invalid parameters to POS"},
        {"LENGTH()", kNoValue, "", "Invalid parameters to LENGTH"},
        {"UPPER(\"a\", \"b\")", kNoValue, "", "Invalid parameters to UPPER"},
    });
}

// IF reads only the chosen branch, so 1/0 is not reported, and takes its type from the second
// argument. A third argument of another type is reported at parse and, when chosen, is read as
// that type and gives 0. A non-Boolean condition reads as false, so IF(1, 2, 3) gives 3. Wrong
// counts report but still parse: a missing third reads as 0 and an extra one is ignored.
TEST_F(PrexprTest, Conditional) {
    ExpectAll({
        {"IF(1>2, 10, 20)", etInteger, "20", ""},
        {"IF(TRUE, \"yes\", \"no\")", etString, "yes", ""},
        {"IF(FALSE, 1/0, 2.5)", etFloat, "2.5", ""},
        {"IF(TRUE, 1, \"x\")", etInteger, "1", "IF options must be the same type"},
        {"IF(FALSE, 1, \"x\")", etInteger, "0",
         "IF options must be the same type|Cannot read String as Integer"},
        {"IF(FALSE, 1.5, \"x\")", etFloat, "0",
         "IF options must be the same type|Cannot read String as Float"},
        {"IF(FALSE, 1, 2.5)", etInteger, "0",
         "IF options must be the same type|Cannot read Float as Integer"},
        {"IF(1, 2, 3)", etInteger, "3",
         "First parameter to If must be Boolean|Cannot read Integer as boolean"},
        {"IF(TRUE, 1)", etInteger, "1", "IF must have 3 parameters"},
        {"IF(FALSE, 1)", etInteger, "0", "IF must have 3 parameters"},
        {"IF(TRUE, 1, 2, 3)", etInteger, "1", "IF must have 3 parameters"},
    });
}

// The separator changes only the text of floats, also where they are joined into strings. Literals
// and FLOAT's text argument still use '.', and a comma still separates arguments.
TEST_F(PrexprTest, DecimalSeparatorOnlyChangesFloatText) {
    formatSettings().decimalSeparator = ',';
    ExpectAll({
        {"3.5", etFloat, "3,5", ""},
        {"1/4", etFloat, "0,25", ""},
        {"1.5 + \"x\"", etString, "1,5x", ""},
        {"2.5e-7", etFloat, "2,5E-7", ""},
        {"FLOAT(\"2.5\")", etFloat, "2,5", ""},
        {"7", etInteger, "7", ""},
        {"1,5", kNoValue, "", ", not appropriate"},
    });
}

// Nesting is refused past some depth between 200 and 300, whether it comes from parentheses, unary
// minus, NOT or function calls. A flat chain of + counts as well: 500 pass and 2000 are refused.
// Each refused text gives exactly one message, even at a million characters.
TEST_F(PrexprTest, DeepNestingIsRefused) {
    const QString tooDeep = QStringLiteral("Expression nested too deeply");
    // Wraps inner in depth copies of open and close.
    auto nested = [](int depth, const QString& open, const QString& inner, const QString& close) {
        return open.repeated(depth) + inner + close.repeated(depth);
    };
    struct {
        QString text;
        bool ok;
    } const cases[] = {
        {nested(200, "(", "1", ")"), true},
        {nested(300, "(", "1", ")"), false},
        {nested(300, "-", "1", ""), false},
        {nested(300, "NOT ", "TRUE", ""), false},
        {nested(300, "LENGTH(", "1", ")"), false},
        {QStringLiteral("1") + QStringLiteral("+1").repeated(500), true},
        {QStringLiteral("1") + QStringLiteral("+1").repeated(2000), false},
        {QString(1 << 20, u'('), false},
        {QString(1 << 20, u'-') + u'1', false},
        {QStringLiteral("1") + QStringLiteral("*1").repeated(1 << 19), false},
    };
    for (const auto& c : cases) {
        // Only the first 40 characters go into the trace, since the texts run to a million.
        SCOPED_TRACE(c.text.left(40).toStdString());
        messages_.clear();
        IValuePtr value;
        EXPECT_EQ(CreateExpression(c.text, kLine, false, value), c.ok);
        EXPECT_EQ(messages_, c.ok ? QStringList() : QStringList{tooDeep});
    }
}

// Size and argument count are not limited by the nesting check: a literal of 1<<20 characters
// gives its length, and PI takes 10001 arguments without a message.
TEST_F(PrexprTest, LargeTextsAreRead) {
    QString result;
    EXPECT_TRUE(EvaluateExpressionText(QStringLiteral("LENGTH(\"%1\")").arg(QString(1 << 20, u'x')),
                                       kLine, false, result));
    EXPECT_EQ(result, QString::number(1 << 20));
    EXPECT_TRUE(EvaluateExpressionText(
        QStringLiteral("PI(%1)").arg(QStringLiteral("1,").repeated(10000) + u'1'), kLine, false,
        result));
    EXPECT_EQ(messages_, QStringList());
}

// This reporter replaces the fixture's so the full texts are seen. Silent parses report nothing,
// and messages carry "Line: N " with the line of their parse.
TEST_F(PrexprTest, MessagesCarryTheLineNumberUnlessSilent) {
    std::vector<QString> raw;
    SetExpressionReporter([&raw](const QString& text) { raw.push_back(text); });
    IValuePtr value;
    EXPECT_FALSE(CreateExpression(QStringLiteral("foo"), 12, false, value));
    EXPECT_FALSE(CreateExpression(QStringLiteral("foo"), 13, true, value));
    // A failed parse leaves value empty.
    EXPECT_EQ(value, nullptr);

    // Readings after the parse report with the context of the latest call.
    ASSERT_TRUE(CreateExpression(QStringLiteral("1/0"), 14, false, value));
    // The divide-by-zero message comes while reading, after the parse, and follows the line and
    // silence of the latest parse.
    EXPECT_EQ(value->AsFloat(), 0);
    ASSERT_TRUE(CreateExpression(QStringLiteral("1/0"), 15, true, value));
    EXPECT_EQ(value->AsFloat(), 0);
    EXPECT_EQ(raw, (std::vector<QString>{"Line: 12 Unknown Identifier FOO",
                                         "Line: 14 Cannot divide by zero"}));
}

// EvaluateExpressionText returns false and leaves its output untouched when the parse fails or
// reading throws. EvaluateExpressionBool returns true on a good parse even when the answer is
// false, and reading text as Boolean reports without failing.
TEST_F(PrexprTest, EvaluationHelpersNeverThrow) {
    QString text = QStringLiteral("unchanged");
    bool flag = true;
    // STRING of an object throws when read, so the call fails with the reading message.
    EXPECT_FALSE(EvaluateExpressionText(QStringLiteral("STRING(OBJECT(1))"), kLine, false, text));
    EXPECT_EQ(messages_, QStringList{"Cannot read Object as String"});
    EXPECT_FALSE(EvaluateExpressionText(QStringLiteral("1 +"), kLine, true, text));
    EXPECT_EQ(text, QStringLiteral("unchanged"));
    // A float read from a text that is an object underneath raises too.
    EXPECT_FALSE(EvaluateExpressionText(QStringLiteral("FLOAT(IF(FALSE, \"1\", OBJECT(1)))"), kLine,
                                        true, text));
    EXPECT_EQ(text, QStringLiteral("unchanged"));

    // (12+30)*2 = 84 > 80 gives TRUE; LENGTH("abc") is 3, so "= 4" gives FALSE while the call
    // still succeeds.
    EXPECT_TRUE(EvaluateExpressionBool(QStringLiteral("(12+30)*2 > 80"), kLine, false, flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(EvaluateExpressionBool(QStringLiteral("LENGTH(\"abc\") = 4"), kLine, false, flag));
    EXPECT_FALSE(flag);
    messages_.clear();
    EXPECT_TRUE(EvaluateExpressionBool(QStringLiteral("\"x\""), kLine, false, flag));
    EXPECT_EQ(messages_, QStringList{"Cannot read String as boolean"});
}

// An object supplied by a host, with one property X.
class FakeObject : public IExprObject {
public:
    // Only "X" is known. Returning null for any other name makes TObjectProperty raise Unknown
    // Identifier.
    IValuePtr Property(const QString& upperName) override {
        return upperName == u"X" ? std::make_shared<TIntegerLiteral>(42) : nullptr;
    }
};

// A minimal Object-typed expression whose AsObject gives the FakeObject it owns.
class ObjectValue : public TExpression {
public:
    ExprObjectPtr AsObject() const override { return object_; }
    TExprType ExprType() const override { return etObject; }

private:
    ExprObjectPtr object_ = std::make_shared<FakeObject>();
};

TEST_F(PrexprTest, ObjectValues) {
    // Evaluation messages carry the line of the last parse; set it as the fixture expects.
    IValuePtr context;
    ASSERT_TRUE(CreateExpression("0", kLine, false, context));

    // Nodes built directly throw EExpression instead of reporting. Property lookup on a
    // non-object, ordering objects and mixing an object with a number all raise, while equality
    // between objects works.
    const auto object = std::make_shared<ObjectValue>();
    const auto number = std::make_shared<TIntegerLiteral>(1);
    EXPECT_EQ(TObjectProperty(object, "X").AsInteger(), 42);
    EXPECT_TRUE(TRelationalOp(opEq, object, object).AsBoolean());
    EXPECT_FALSE(TRelationalOp(opNEq, object, object).AsBoolean());
    EXPECT_THROW(object->AsString(), EExpression);

    // Runs build and returns the thrown EExpression's message, or empty text when nothing is
    // thrown.
    const auto message = [](auto build) {
        try {
            build();
        } catch (const EExpression& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(message([&] { TObjectProperty(object, "Y"); }), "Unknown Identifier Y");
    EXPECT_EQ(message([&] { TObjectProperty(number, "X"); }), "Unknown Identifier X");
    EXPECT_EQ(message([&] { TRelationalOp(opLT, object, object); }),
              "Operator opLT incompatible with Object");
    EXPECT_EQ(message([&] { TBinaryOp(opPlus, object, number); }),
              "Type Object is incompatible with type Integer");
    EXPECT_EQ(message([&] { TRelationalOp(opEq, number, object); }),
              "Type Integer is incompatible with type Object");
    // TUnaryOp refuses an operator that is not unary, such as opMult.
    EXPECT_EQ(message([&] { TUnaryOp(opMult, number); }), "opMult is not simple unary operator");

    // Reading an integer as an object reports and returns null instead of throwing, unlike
    // AsString on the object.
    EXPECT_EQ(number->AsObject(), nullptr);
    EXPECT_EQ(messages_, QStringList{"Cannot read Integer as object"});
}

// Keeps up to 15 significant digits, rounded, so 2/3 ends in 7. Plain form runs from 0.0001 up to
// 15 integer digits; outside that the exponent form has no plus sign or padding. Negative zero
// prints as 0 and trailing zeros are dropped.
TEST(NumFormatTest, FloatToStrGeneral) {
    const struct {
        long double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0L, "0"},
        {1024, "1024"},
        {3.5, "3.5"},
        {-2.5, "-2.5"},
        {0.0001L, "0.0001"},
        {0.00001L, "1E-5"},
        {1.5e-7L, "1.5E-7"},
        {1e15L, "1E15"},
        {123456789012345.0L, "123456789012345"},
        {1234567890123456.0L, "1.23456789012346E15"},
        {-2.5e15L, "-2.5E15"},
        {1e20L, "1E20"},
        {1e100L, "1E100"},
        {1.0L / 3, "0.333333333333333"},
        {2.0L / 3, "0.666666666666667"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToStrGeneral(c.value, '.'), QString::fromLatin1(c.text)) << c.text;
    }
    // The separator argument replaces only the decimal point.
    EXPECT_EQ(FloatToStrGeneral(-1.25e-10L, ','), QStringLiteral("-1,25E-10"));
}

// Surrounding white space and a sign are allowed, the exponent may carry + or -, and a leading or
// trailing separator works but not on its own. Only the given separator counts; hex, inf, nan,
// doubled signs, inner spaces and out-of-range values fail.
TEST(NumFormatTest, TextToFloat) {
    const struct {
        const char* text;
        char separator;
        bool ok;
        long double value;
    } cases[] = {
        {"1.5", '.', true, 1.5},    {" \t-2 ", '.', true, -2},  {"+3e2", '.', true, 300},
        {"1E-2", '.', true, 0.01L}, {".5", '.', true, 0.5},     {"5.", '.', true, 5},
        {"1,5", ',', true, 1.5},    {"1.5", ',', false, 0},     {"1,5", '.', false, 0},
        {"", '.', false, 0},        {" ", '.', false, 0},       {".", '.', false, 0},
        {"-", '.', false, 0},       {"1e", '.', false, 0},      {"1e+", '.', false, 0},
        {"e5", '.', false, 0},      {"1.2.3", '.', false, 0},   {"1 2", '.', false, 0},
        {"--1", '.', false, 0},     {"0x10", '.', false, 0},    {"inf", '.', false, 0},
        {"nan", '.', false, 0},     {"1e99999", '.', false, 0},
    };
    for (const auto& c : cases) {
        // The -7 start shows that a failed call leaves value as it was.
        long double value = -7;
        EXPECT_EQ(TextToFloat(QString::fromLatin1(c.text), value, QChar(c.separator)), c.ok)
            << c.text;
        EXPECT_EQ(value, c.ok ? c.value : -7) << c.text;
    }
}

}  // namespace
