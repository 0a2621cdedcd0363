// RegEx: matches, counts, replacement with group references, the easy-pattern switch, and
// bad or runaway patterns reported instead of crashing or hanging.
#include <gtest/gtest.h>

#include "components/regex/regex.h"
#include "tests/support/scriptcases.h"

namespace {

// Scripts carry a byte-order mark, so characters beyond Windows-1252 reach the pattern as written.
void RunCases(std::initializer_list<ScriptCase> cases) {
    RunScriptCases(cases, QString(QChar(0xFEFF)));
}

TEST(RegEx, MatchesAndCount) {
    RunCases({
        {"RegEx>\\d+,a1b22,0,m,n,0\nSOWrite>%n% %m_1% %m_2%", "2 1 22", nullptr},
        {"RegEx>x,abc,0,m,n,0\nSOWrite>%n% %m_1%", "0 %m_1%", nullptr},
        {"Let>t=one two  three\nRegEx>\\w+,t,0,w,c,0\nSOWrite>%c%:%w_1%|%w_2%|%w_3%",
         "3:one|two|three", nullptr},
        {"RegEx>(?i)AB,xaBAb,0,m,n,0\nSOWrite>%n% %m_1% %m_2%", "2 aB Ab", nullptr},
        {"RegEx>aa,aaaaa,0,m,n,0\nSOWrite>%n%", "2", nullptr},  // matches do not overlap
        {"RegEx>x*,ab,0,m,n,0\nSOWrite>%n%", "3", nullptr},     // empty matches move on
        {"RegEx>\u00E9+,caf\u00E9\u00E9,0,m,n,0\nSOWrite>%n% %m_1%", "1 \u00E9\u00E9", nullptr},
        {"RegEx>.,a\U0001F600b,0,m,n,0\nSOWrite>%n% %m_2%", "3 \U0001F600", nullptr},
        {"Let>p=\\d{2}\nRegEx>p,12345,0,m,n,0\nSOWrite>%n%", "2", nullptr},
    });
}

TEST(RegEx, Replacement) {
    RunCases({
        {"Let>p=(\\w+)@(\\w+)\nRegEx>p,joe@host ann@srv,0,m,n,1,$2:$1,r\nSOWrite>%n% %r%",
         "2 host:joe srv:ann", nullptr},
        {"RegEx>(b),abc,0,m,n,1,[\\1],r\nSOWrite>%r%", "a[b]c", nullptr},
        {"RegEx>(b),abc,0,m,n,1,${1}${1}$$,r\nSOWrite>%r%", "abb$c", nullptr},
        {"RegEx>(?P<x>b),abc,0,m,n,1,<${x}>,r\nSOWrite>%r%", "a<b>c", nullptr},
        {"RegEx>b,abc,0,m,n,1,<$0>,r\nSOWrite>%r%", "a<b>c", nullptr},
        {"RegEx>(b),abc,0,m,n,1,$12,r\nSOWrite>%r%", "ab2c", nullptr},       // $1 then "2"
        {"RegEx>(b)|(x),abc,0,m,n,1,[$2],r\nSOWrite>%r%", "a[]c", nullptr},  // unset group
        {"RegEx>b,abc,0,m,n,1,${nope} $ \\q,r\nSOWrite>%r%", "a${nope} $ \\qc", nullptr},
        {"RegEx>x*,ab,0,m,n,1,-,r\nSOWrite>%r%", "-a-b-", nullptr},
        {"RegEx>z,abc,0,m,n,1,-,r\nSOWrite>%r%", "abc", nullptr},
        {"RegEx>b,abc,0,m,n,1,x,y,z\nSOWrite>%y,z%", "axc", nullptr},  // the result is the rest
        {"Let>r=old\nRegEx>b,abc,0,m,n,0,x,r\nSOWrite>%r%", "old", nullptr},
    });
}

TEST(RegEx, EasyPatterns) {
    RunCases({
        {"Let>p=[3 digits '-' 4 digits]\nRegEx>p,call 555-1234 now,1,m,n,0\nSOWrite>%n% %m_1%",
         "1 555-1234", nullptr},
        {"Let>p=[capture (1+ digits) as 'num']\nRegEx>p,a12b,1,m,n,1,<${num}>,r\nSOWrite>%r%",
         "a<12>b", nullptr},
        // A translation error is reported, and the pattern is then matched as written.
        {"Let>p=[fooword]\nRegEx>p,xfy,1,m,n,0\nSOWrite>%n% %m_1%", "1 f",
         "Line: 1 fooword is not a valid keyword, found fooword"},
        {"Let>p=[digit]\nRegEx>p,ai1,0,m,n,0\nSOWrite>%n% %m_1%", "1 i", nullptr},  // switch off
    });
}

TEST(RegEx, BadAndRunawayPatternsAreReported) {
    RunCases({
        {"Let>n=5\nRegEx>a(b,xab,0,m,n,0\nSOWrite>%n%", "0",
         "Regular expression error at offset 3: missing closing parenthesis"},
        {"RegEx>*,abc,0,m,n,0", "",
         "Regular expression error at offset 0: quantifier does not "
         "follow a repeatable item"},
        {"Let>p=[group9]\nRegEx>p,abc,1,m,n,0", "",
         "Regular expression error at offset 4: reference to non-existent subpattern"},
    });
    // Catastrophic backtracking on a long text stops at the match limit.
    TestEngine t;
    t.run(QStringLiteral("Let>p=^(a+)+$\nLet>t=%1b\nRegEx>p,t,0,m,n,0\nSOWrite>%n%")
              .arg(QString(40, u'a')));
    EXPECT_EQ(t.host.output, QStringLiteral("0"));
    ASSERT_EQ(t.host.boxes.size(), 1);
    EXPECT_TRUE(t.host.boxes[0].contains(QLatin1String("match limit")))
        << t.host.boxes[0].toStdString();
}

TEST(RegEx, InvalidUtf16IsMatchedNotRejected) {
    QString text = QStringLiteral("a");
    text += QChar(0xD800);  // a lone surrogate
    text += QStringLiteral("bc");
    QString error;
    const auto result = RegexFindAll(QStringLiteral("[a-c]"), text, nullptr, error);
    ASSERT_TRUE(result) << error.toStdString();
    EXPECT_EQ(result->matches, QStringList({"a", "b", "c"}));
}

// The wrapper the window search uses: a match anywhere, and a bad or runaway pattern gives
// "no match" (with the reason) instead of a crash or a hang.
TEST(RegEx, FindsAnywhereAndFailsSafely) {
    const QString runaway = QString(40, u'a') + u'b';
    const struct {
        const char* pattern;
        QString text;
        bool found;
    } cases[] = {
        {"b", "abc", true},
        {"^b", "abc", false},
        {"(?i)ABC$", "xabc", true},
        {"é", "café", true},
        {"[unclosed", "[unclosed", false},
        {"^(a+)+$", runaway, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RegexFinds(QString::fromUtf8(c.pattern), c.text), c.found) << c.pattern;

    QString error;
    EXPECT_EQ(CompileRegex(QStringLiteral("a(b"), error), nullptr);
    EXPECT_EQ(error, "Regular expression error at offset 3: missing closing parenthesis");
    const auto regex = CompileRegex(QStringLiteral("^(a+)+$"), error);
    ASSERT_NE(regex, nullptr);
    EXPECT_FALSE(RegexMatches(*regex, runaway, &error));
    EXPECT_TRUE(error.contains(QLatin1String("match limit"))) << error.toStdString();
}

}  // namespace
