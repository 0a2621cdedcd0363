// Text and number commands: results, edge cases and their messages.
#include <gtest/gtest.h>

#include "engine/datetimefmt.h"
#include "tests/support/testengine.h"

namespace {

// Each case is one script. output is everything SOWrite printed; error is the one expected box
// message.
struct Case {
    const char* script;
    const char* output;
    const char* error;  // the message of the one error box, or nullptr
};

// Each case gets a fresh TestEngine, so variables, output and boxes never carry over between
// cases.
void RunCases(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        TestEngine t;
        t.run(u'\uFEFF' + QString::fromUtf8(c->script));  // a marked UTF-8 script
        EXPECT_EQ(t.host.output, QString::fromUtf8(c->output)) << c->script;
        QStringList expected;
        if (c->error) expected << QString::fromUtf8(c->error);
        QStringList messages;
        for (const QString& box : t.host.boxes)
            messages << box.mid(box.indexOf(QLatin1String(" - ")) + 3);
        EXPECT_EQ(messages, expected) << c->script;
    }
}

// MidStr counts from 1 and treats a start of 0 like 1. A count past the end is cut short: 5,10
// gives "ef". A start past the end or a negative count gives empty text. The emoji takes positions
// 2 and 3 as a surrogate pair, so 2,2 returns it whole. Position searches case-sensitively from
// the start given, and FALSE in any case searches backwards: from 4 in "abcabc" it finds 3.
TEST(TextCommands, SubstringsAndPositions) {
    const Case cases[] = {
        {"MidStr>abcdef,2,3,r\nSOWrite>%r%", "bcd", nullptr},
        {"MidStr>abcdef,0,2,r\nSOWrite>%r%", "ab", nullptr},
        {"MidStr>abcdef,5,10,r\nSOWrite>%r%", "ef", nullptr},
        {"MidStr>abcdef,7,1,r\nSOWrite>[%r%]", "[]", nullptr},
        {"MidStr>abcdef,2,-1,r\nSOWrite>[%r%]", "[]", nullptr},
        {"MidStr>a\xF0\x9F\x98\x80z,2,2,r\nSOWrite>%r%", "\xF0\x9F\x98\x80",
         nullptr},  // code units
        {"MidStr>abcdef,x,2,r", "", "Error in SubString Command."},
        {"MidStr>abcdef,1,,r", "", "Error in SubString Command."},
        {"Let>e=\nMidStr>%e%,1,2,r", "", "Error in SubString Command."},
        {"Position>c,abcabc,4,r\nSOWrite>%r%", "6", nullptr},
        {"Position>c,abcabc,4,r,FALSE\nSOWrite>%r%", "3", nullptr},
        {"Position>c,abcabc,4,r,false\nSOWrite>%r%", "3", nullptr},
        {"Position>c,abcabc,1,r\nSOWrite>%r%", "3", nullptr},
        {"Position>C,abcabc,1,r\nSOWrite>%r%", "0", nullptr},
        {"Position>c,abcabc,7,r\nSOWrite>%r%", "0", nullptr},
        {"Position>c,abcabc,x,r", "", "Error in Position Command."},
        {"Let>e=\nPosition>%e%,abc,1,r", "", "Error in Position Command."},
        {"Let>e=\nPosition>a,%e%,1,r\nSOWrite>%r%", "0", nullptr},
    };
    // A text with a missing or non-numeric count, or an empty source, produces an error box, not a
    // result.
    RunCases(std::begin(cases), std::end(cases));
}

// UpperCase and LowerCase leave ß, é and É as they are. Trim strips tab, space and \x01 from the
// ends. StringReplace matches case-sensitively, left to right without overlap, so "aaa" becomes
// "ba"; an empty search text changes nothing. Separate keeps empty fields, and a trailing
// delimiter adds an empty last one.
TEST(TextCommands, CaseTrimLengthReplaceSeparate) {
    const Case cases[] = {
        {"UpperCase>stra\xC3\x9F"
         "e \xC3\xA9,r\nSOWrite>%r%",
         "STRA\xC3\x9F"
         "E \xC3\xA9",
         nullptr},
        {"LowerCase>ABC \xC3\x89,r\nSOWrite>%r%", "abc \xC3\x89", nullptr},
        {"Let>v=\t x y \x01\nTrim>v,r\nSOWrite>[%r%]", "[x y]", nullptr},
        {"Let>v=\t x y \x01\nLTrim>v,r\nSOWrite>[%r%]", "[x y \x01]", nullptr},
        {"Let>v=\t x y \x01\nRTrim>v,r\nSOWrite>[%r%]", "[\t x y]", nullptr},
        {"Length>h\xC3\xA9llo,n\nSOWrite>%n%", "5", nullptr},
        {"Let>e=\nLength>%e%,n\nSOWrite>%n%", "0", nullptr},
        {"StringReplace>aXbXc,X,--,r\nSOWrite>%r%", "a--b--c", nullptr},
        {"StringReplace>aaa,aa,b,r\nSOWrite>%r%", "ba", nullptr},
        {"StringReplace>aXb,x,y,r\nSOWrite>%r%", "aXb", nullptr},
        {"Let>e=\nStringReplace>abc,%e%,y,r\nSOWrite>%r%", "abc", nullptr},
        {"StringReplace>a-b,-,x,y\nSOWrite>%y%", "axb", nullptr},
        {"Separate>a;b;;c,;,p\nSOWrite>%p_1%|%p_2%|%p_3%|%p_4%|%p_count%", "a|b||c|4", nullptr},
        {"Separate>a::b::,::,p\nSOWrite>%p_count% %p_1% %p_2% [%p_3%]", "3 a b []", nullptr},
        {"Separate>a;b;c,;,p\nSeparate>x,;,p\nSOWrite>%p_count% %p_1% %p_2%", "1 x b", nullptr},
        {"Let>b= \nSeparate>%b%,;,p\nSOWrite>%p_count%", "0", nullptr},
        // The closing delimiter may overlap the end of the text.
        {"Separate>ab-,--,p\nSOWrite>%p_count% %p_1%", "1 ab", nullptr},
        {"Separate>aaa,aa,p\nSOWrite>%p_count% [%p_1%|%p_2%]", "2 [|]", nullptr},
    };
    // The second Separate gives one part, so it overwrites p_count and p_1 but leaves p_2 from the
    // first run. Blank-only text gives a count of 0.
    RunCases(std::begin(cases), std::end(cases));
}

// Whole results print bare, and any fractional result prints with two decimals, so 0.004 shows as
// "0.00". Rounding works from 2.675 → 2.68 and 99.995 → 100.00. An amount such as "abc" or "1e3"
// counts as 0. For dates, 29 − 1.5 = 27.5 days is taken down to the 27th.
TEST(TextCommands, AddAndSub) {
    // Dates in the C locale's short format; a fraction of a day moves a date by whole days,
    // downwards.
    SetDateTimeLocale(QLocale::c());
    // The destructor restores the date-time locale, so the C locale does not stay in force after
    // this test.
    struct Reset {
        ~Reset() { ResetDateTimeLocale(); }
    } reset;
    const Case cases[] = {
        {"Let>x=1\nAdd>x,1.5\nSOWrite>%x%", "2.50", nullptr},
        {"Let>x=1\nAdd>x,1\nSOWrite>%x%", "2", nullptr},
        {"Let>x=2.5\nAdd>x,1\nSOWrite>%x%", "3.50", nullptr},
        {"Let>x=5\nSub>x,7\nSOWrite>%x%", "-2", nullptr},
        {"Let>x=0.1\nAdd>x,0.2\nSOWrite>%x%", "0.30", nullptr},
        // Rounded from 18 significant digits, a 5 in the third decimal away from zero.
        {"Let>x=2.675\nAdd>x,0\nSOWrite>%x%", "2.68", nullptr},
        {"Let>x=1\nAdd>x,0.005\nSOWrite>%x%", "1.01", nullptr},
        {"Let>x=0\nSub>x,2.675\nSOWrite>%x%", "-2.68", nullptr},
        {"Let>x=99\nAdd>x,0.995\nSOWrite>%x%", "100.00", nullptr},
        {"Let>x=0\nAdd>x,0.004\nSOWrite>%x%", "0.00", nullptr},
        {"Let>x=1\nAdd>x,abc\nSOWrite>%x%", "1", nullptr},  // an invalid amount is 0
        {"Let>x=1\nAdd>x,1e3\nSOWrite>%x%", "1", nullptr},
        {"Let>x=1\nLet>y=4\nAdd>x,%y%\nSOWrite>%x%", "5", nullptr},
        {"Let>d=9/29/2010\nAdd>d,3\nSOWrite>%d%|\nLet>d=9/29/2010\nSub>d,1.5\nSOWrite>%d%",
         "10/2/2010|9/27/2010", nullptr},
    };
    RunCases(std::begin(cases), std::end(cases));

    // A value that is neither a number nor a date shows a box and counts from day zero.
    TestEngine t;
    // Run outside RunCases, so the whole box text is compared, including the quoted command line.
    t.run("Let>x=abc\nAdd>x,2\nSOWrite>%x%");
    EXPECT_EQ(t.host.boxes, QStringList{"Invalid Numeric or Date Format In \"Add>x,2\""});
    EXPECT_EQ(t.host.output, QStringLiteral("1/1/1900"));
}

// A maximum of 0, a negative maximum, and a maximum of 1 all give 0. The seed 0 cases fix exact
// values.
TEST(TextCommands, RandomFollowsTheSeed) {
    const Case cases[] = {
        {"Let>RND_SEED=0\nRandom>100,a\nRandom>100,b\nSOWrite>%a% %b%", "0 3", nullptr},
        {"Let>RND_SEED=0\nRandom>0,a\nRandom>-5,b\nSOWrite>%a% %b%", "0 0", nullptr},
        {"Let>RND_SEED=7\nRandom>1,a\nSOWrite>%a%", "0", nullptr},
    };
    RunCases(std::begin(cases), std::end(cases));
    TestEngine t;
    t.run(
        "Let>RND_SEED=42\nRandom>1000,a\nRandom>1000,b\nLet>RND_SEED=42\nRandom>1000,c\n"
        "Random>1000,d\nSOWrite>%a%,%b%=%c%,%d%");
    // The two seeded pairs are joined by '=', which no number contains. Equal halves show that
    // reseeding with 42 repeats the sequence, without fixing its values.
    const QStringList halves = t.host.output.split(u'=');
    ASSERT_EQ(halves.size(), 2);
    EXPECT_EQ(halves[0], halves[1]);
}

}  // namespace
