// Variables: parameter resolution, assignment scopes, Let and ConCat, the run defaults.
#include <gtest/gtest.h>

#include "engine/numformat.h"
#include "engine/random.h"
#include "tests/support/testengine.h"

namespace {

// Used only by ResolveParamTable, which builds its own engine for each case.
struct ResolveCase {
    const char* setup;  // Let lines, separated by "|"
    const char* text;
    const char* expected;
};

// Members are built in declaration order: t comes before vars, so freshStore is called on an
// engine that already exists.
class Variables : public ::testing::Test {
protected:
    // The lines are split on '|' and run through Let in order. SkipEmptyParts makes an empty
    // string or a trailing '|' assign nothing.
    void let(const QString& lines) {
        for (const QString& line : lines.split(u'|', Qt::SkipEmptyParts))
            t.engine.Let(line, vars);
    }
    QString value(const QString& text) { return t.engine.ResolveParam(text, vars); }

    // The arguments "/who=Ann" and "/x=…" become name=value pairs that ResolveParam can read back.
    TestEngine t{{QStringLiteral("taskloom-test"), QStringLiteral("/who=Ann"),
                  QStringLiteral("/x=from command line")}};
    tVarArray vars = t.freshStore();
};

// A bare name matches case-insensitively. A trailing space prevents the match unless
// IGNORESPACES=1. An unknown %y% and a lone percent sign stay literal. VAREXPLICIT=1 makes bare
// names literal while %v% and command-line values still resolve. Braces are evaluated and may hold
// %x%. "%%x%%" resolves in two passes: x to y, then y to 5. DISABLE_COMPLEX_EXPRESSIONS=1 leaves
// braces untouched.
TEST_F(Variables, ResolveParamTable) {
    const ResolveCase cases[] = {
        {"x=5", "x", "5"},
        {"x=5", "X", "5"},
        {"x=5", "x ", "x "},
        {"x=5|IGNORESPACES=1", " x ", "5"},
        {"x=5", "%x%px", "5px"},
        {"x=5", "%y%", "%y%"},
        {"x=5", "x px", "x px"},
        {"v=5|VAREXPLICIT=1", "v", "v"},
        {"v=5|VAREXPLICIT=1", "%v%", "5"},
        {"VAREXPLICIT=1", "x", "cl"},  // command-line values are read all the same
        {"x=5|VAREXPLICIT=1", "VAREXPLICIT", "1"},
        {"", "who", "Ann"},
        {"", "%who%", "Ann"},
        {"", "WHO", "Ann"},
        {"x=5", "x", "5"},  // a variable beats a command-line value of the same name
        {"", "{1+2}", "3"},
        {"x=5", "{x}", "5"},
        {"x=5", "{%x%*2}", "10"},
        {"s=abc", "{Length(%s%)}", "3"},
        {"x=y|y=5", "%%x%%", "5"},
        {"x=y|y=5", "%x%", "5"},
        {"a=%", "%a%%a%", "%%"},
        {"", "100%", "100%"},
        {"", "%%", "%%"},
        {"DISABLE_COMPLEX_EXPRESSIONS=1", "{1+2}", "{1+2}"},
    };
    for (const ResolveCase& c : cases) {
        // Here x is "cl" on the command line, so a result of 5 shows that the Let value takes
        // precedence.
        TestEngine fresh{
            {QStringLiteral("t"), QStringLiteral("/who=Ann"), QStringLiteral("/x=cl")}};
        tVarArray store = fresh.freshStore();
        for (const QString& line : QString::fromUtf8(c.setup).split(u'|', Qt::SkipEmptyParts))
            fresh.engine.Let(line, store);
        EXPECT_EQ(fresh.engine.ResolveParam(QString::fromUtf8(c.text), store),
                  QString::fromUtf8(c.expected))
            << c.setup << " / " << c.text;
        // Every case must also resolve without any box appearing.
        EXPECT_TRUE(fresh.host.boxes.isEmpty()) << qPrintable(fresh.host.boxes.join("; "));
    }
}

// When nothing matches, the text comes back unchanged and found is false. A command-line value
// counts as found.
TEST_F(Variables, ResolveParamExReportsFound) {
    let("x=5");
    bool found = false;
    EXPECT_EQ(t.engine.ResolveParamEx("x", vars, found), "5");
    EXPECT_TRUE(found);
    EXPECT_EQ(t.engine.ResolveParamEx("nothing", vars, found), "nothing");
    EXPECT_FALSE(found);
    EXPECT_EQ(t.engine.ResolveParamEx("who", vars, found), "Ann");
    EXPECT_TRUE(found);
}

struct LetCase {
    const char* line;
    const char* name;
    const char* value;  // nullptr: no assignment
    const char* error;  // expected report, or nullptr
};

// Let works out a single operation on two numbers (1+2 → 3) but keeps a longer chain as text.
// Results drop trailing zeros: 2*3.5 → 7. Slashed dates and overflowing products stay as written.
// Division by zero reports and assigns nothing. Braces are evaluated in full. A name without '='
// only reports.
TEST_F(Variables, LetTable) {
    const LetCase cases[] = {
        {"n=1+2", "n", "3", nullptr},
        {"n=10/4", "n", "2.5", nullptr},
        {"n=1+2+3", "n", "1+2+3", nullptr},
        {"n=-5", "n", "-5", nullptr},
        {"n=2*3.5", "n", "7", nullptr},
        {"n=0.1+0.2", "n", "0.3", nullptr},
        {"n=7-10", "n", "-3", nullptr},
        {"d=2010/09/29", "d", "2010/09/29", nullptr},
        {"n=5/0", "n", nullptr, "Division by zero"},
        {"s=abc+def", "s", "abc+def", nullptr},
        {"s= a b ", "s", " a b ", nullptr},
        {"n=1e2+1", "n", "101", nullptr},  // the locale's conversion accepts exponents
        {"n=1e4000*1e4000", "n", "1e4000*1e4000", nullptr},  // overflow: the text stays
        {"n=1e4000/1e-4000", "n", "1e4000/1e-4000", nullptr},
        {"n={2^10}", "n", "1024", nullptr},
        {"n={(1+2)*3}", "n", "9", nullptr},
        {"x=%x%+1", "x", "+1",
         "Dangerous variable assignment - variable name refers to itself but does not "
         "resolve. x will be replaced with an empty string"},
        {"nothing", nullptr, nullptr, "Error with Let>nothing, = missing."},
    };
    for (const LetCase& c : cases) {
        TestEngine fresh;
        tVarArray store = fresh.freshStore();
        fresh.engine.Let(QString::fromUtf8(c.line), store);
        if (c.name) {
            bool found = false;
            const QString got =
                fresh.engine.ResolveParamEx(QString::fromUtf8(c.name), store, found);
            // A case whose value is nullptr expects the name to stay undefined after Let.
            EXPECT_EQ(found, c.value != nullptr) << c.line;
            if (c.value) {
                EXPECT_EQ(got, QString::fromUtf8(c.value)) << c.line;
            }
        }
        if (c.error) {
            ASSERT_EQ(fresh.host.boxes.size(), 1) << c.line;
            // The message is compared only at its end, because boxes begin with a prefix.
            EXPECT_TRUE(fresh.host.boxes[0].endsWith(QString::fromUtf8(c.error)))
                << qPrintable(fresh.host.boxes[0]);
        } else {
            EXPECT_TRUE(fresh.host.boxes.isEmpty())
                << c.line << qPrintable(fresh.host.boxes.join(";"));
        }
    }
}

// After DECIMAL_SEPARATOR is set, the next arithmetic prints 10/4 as "2,5".
TEST_F(Variables, LetSeparatorsAndSeedTakeEffect) {
    const FormatSettings saved = formatSettings();
    let("DECIMAL_SEPARATOR=,|n=10/4");
    EXPECT_EQ(value("n"), "2,5");
    // Assigning through the reference formatSettings() returns puts the saved settings back, so
    // the comma is not used later in this test.
    formatSettings() = saved;
    let("RND_SEED=1234");
    EXPECT_EQ(RandSeed(), 1234);
    let("rnd_seed=99");  // the side effects need the exact name
    EXPECT_EQ(RandSeed(), 1234);
}

// s holds "[%s%]", so each substitution pass adds another pair of brackets. The resolver stops
// with one box naming the original text and returns what it had built so far.
TEST_F(Variables, PercentSubstitutionThatNeverSettlesIsReportedAndEnds) {
    t.engine.CreateLocalVars("s", vars, "[%s%]", 0);
    const QString got = value("<%s%>");
    ASSERT_EQ(t.host.boxes.size(), 1);
    EXPECT_TRUE(t.host.boxes[0].endsWith("Variable substitution does not terminate: <%s%>"));
    EXPECT_TRUE(got.startsWith("<[[")) << qPrintable(got.left(20));
}

// Depth 200 evaluates with no message. Depth 1000 gives empty text and exactly one plain message,
// and it sets the stop flag.
TEST_F(Variables, BracesNestedTooDeeplyAreRefusedOnce) {
    const auto nested = [](int depth) {
        return QString(depth, u'{') + u'1' + QString(depth, u'}');
    };
    EXPECT_EQ(value(nested(200)), "1");
    EXPECT_TRUE(t.host.plain.isEmpty());
    EXPECT_EQ(value(nested(1000)), "");
    ASSERT_EQ(t.host.plain.size(), 1);
    EXPECT_TRUE(t.host.plain[0].endsWith(" Expression nested too deeply"));
    EXPECT_TRUE(t.engine.stopFlag());

    // The message carries "Line: 1", and the SOWriteLn on the next line never prints.
    TestEngine let;  // Let's own braces count as one level
    let.run("Let>x=" + nested(1000) + "\nSOWriteLn>[%x%]");
    EXPECT_EQ(let.host.plain, QStringList{"Line: 1 Expression nested too deeply"});
    EXPECT_EQ(let.host.output, "");
}

// A 1.5-million-character value resolves directly and through the indirection "%%x%%". Its size
// alone does not raise the report for a substitution that never settles.
TEST_F(Variables, LargeValuesSubstituteWithoutReport) {
    const QString big(1500000, u'a');
    t.engine.CreateLocalVars("big", vars, big, 0);
    t.engine.CreateLocalVars("x", vars, "big", 0);
    EXPECT_EQ(value("%big%"), big);
    EXPECT_EQ(value("%%x%%"), big);
    EXPECT_TRUE(t.host.boxes.isEmpty()) << qPrintable(t.host.boxes.join("; ").left(200));
}

// Without IGNOREERRORS, a malformed expression yields empty text and one message, and it stops the
// script. With IGNOREERRORS=1 the text comes back as it was, and nothing is shown.
TEST_F(Variables, FailedComplexExpressionStopsTheScriptUnlessErrorsAreIgnored) {
    EXPECT_EQ(value("{1 +}"), "");
    EXPECT_TRUE(t.engine.stopFlag());
    EXPECT_EQ(t.host.plain.size(), 1);

    TestEngine quiet;
    tVarArray store = quiet.freshStore();
    quiet.engine.Let("IGNOREERRORS=1", store);
    EXPECT_EQ(quiet.engine.ResolveParam("{1 +}", store), "{1 +}");
    EXPECT_TRUE(quiet.host.plain.isEmpty());
}

// The target may be named directly or as %name%. The appended text is resolved first, so "%s%,%s%"
// doubles s.
TEST_F(Variables, ConCatAppendsToNamedOrPercentVariable) {
    let("s=ab");
    t.engine.ConCat("s,cd", vars);
    EXPECT_EQ(value("s"), "abcd");
    t.engine.ConCat("%s%,%s%", vars);
    EXPECT_EQ(value("s"), "abcdabcd");
    t.engine.ConCat("fresh,yz", vars);  // undefined: self-reference report, then "yz"
    EXPECT_EQ(value("fresh"), "yz");
    EXPECT_EQ(t.host.boxes.size(), 1);
}

// Numbers stay bare, and "1.5e+3" is rewritten as 1.5e3. Anything else, "E5" included, is quoted
// with its inner quotes doubled. An empty value becomes "", and an unknown name stays as %none%.
TEST_F(Variables, GetVariablesDelimedMakesLiterals) {
    let("n=12.5|e=E5|q=\"hi\"|t=say \"x\"|z=|p=1.5e+3");
    EXPECT_EQ(t.engine.GetVariablesDelimed("%n%+%e%+%q%+%t%+%z%+%none%+%p%", vars),
              "12.5+\"E5\"+\"\"hi\"\"+\"say \"\"x\"\"\"+\"\"+%none%+1.5e3");
    EXPECT_EQ(value("{%p%*2}"), "3000");
    let("h=.5|m=-.25");  // the evaluator's numbers begin with a digit
    // .5 and -.25 gain a leading zero and become 0.5 and -0.25.
    EXPECT_EQ(t.engine.GetVariablesDelimed("%h%+%m%", vars), "0.5+-0.25");
    EXPECT_EQ(value("{%h%*%m%}"), "-0.125");
}

// Index 0 is the outermost scope, and its first four entries sit at fixed positions. The ASSERT
// keeps the indexing below in range.
TEST_F(Variables, FixedPositionsAndDefaults) {
    ASSERT_GE(vars[0].variables.size(), 4u);
    EXPECT_EQ(vars[0].variables[0].name, "_LINE_NUM");
    EXPECT_EQ(vars[0].variables[1].name, "VAREXPLICIT");
    EXPECT_EQ(vars[0].variables[2].name, "IGNORESPACES");
    EXPECT_EQ(vars[0].variables[3].name, "LOCALVARS");
    const struct {
        const char* name;
        const char* value;
    } defaults[] = {{"WF_TYPE", "1"},        {"MSG_WIDTH", "273"}, {"MSG_XPOS", "CENTER"},
                    {"TLOOM_VER", "12.0.9"}, {"CRLF", "\r\n"},     {"SPACE", " "},
                    {"MACRO_PARMS", "0"},    {"GAW_TYPE", "0"}};
    for (const auto& d : defaults)
        EXPECT_EQ(value(d.name), d.value) << d.name;
    // OS_VER and TEMP_DIR depend on the machine, so only their form is checked.
    EXPECT_TRUE(value("OS_VER").startsWith("Linux.")) << qPrintable(value("OS_VER"));
    EXPECT_TRUE(value("TEMP_DIR").endsWith('/'));
}

// The store starts with a single scope that holds only _LINE_NUM.
TEST_F(Variables, ParametersBecomeVariables) {
    tVarArray store;
    store.emplace_back();
    t.engine.PutVariable("_LINE_NUM", "0", store);
    t.engine.DoVarAssigns(store, false, "x.scp", "a=1 /b=hello world /c=");
    EXPECT_EQ(t.engine.ResolveParam("a", store), "1");
    EXPECT_EQ(t.engine.ResolveParam("b", store), "hello world");
    // "c=" defines c as empty, so %c% resolves to an empty string instead of staying literal.
    EXPECT_EQ(t.engine.ResolveParam("%c%", store), "");
}

// Text that cannot be read whole gives 0, including a trailing space or a decimal point. Leading
// spaces and a sign are accepted, and '$' starts hexadecimal. Values wrap to 32 bits: 4294967297 =
// 2^32 + 1 gives 1. 9223372036854775807 has all of its low 32 bits set, so it gives -1. A value
// beyond 64 bits gives 0.
TEST(MyStrToInt, LenientReading) {
    const struct {
        const char* text;
        int value;
    } cases[] = {{"", 0},           {"12", 12},
                 {"  12", 12},      {"12 ", 0},
                 {"-5", -5},        {"+7", 7},
                 {"$FF", 255},      {"$ffffffff", -1},
                 {"abc", 0},        {"1.5", 0},
                 {"4294967297", 1}, {"99999999999999999999", 0},
                 {"-$10", -16},     {"9223372036854775807", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(MyStrToInt(QString::fromUtf8(c.text)), c.value) << c.text;
}

}  // namespace
