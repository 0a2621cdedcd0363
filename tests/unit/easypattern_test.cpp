// The readable pattern language: translations, class merging, quantifiers, codes, captures
// and every error message with its position.
#include <gtest/gtest.h>

#include "components/easypattern/easypattern.h"
#include "components/easypattern/easypatternkeywords.h"
#include "components/easypattern/ebcdic_table.h"
#include "components/regex/regex.h"
#include "tests/support/qtprint.h"

namespace {

struct Case {
    const char* pattern;
    // For an error case, expected holds the message carried by EEasyPattern.
    const char* expected;  // the translation, or the error message
};

// A fresh TEasyPattern is used for each pattern, so no state carries over between cases. An
// EEasyPattern becomes its message, with failed set, so both outcomes can be compared as text.
QString Translate(const char* pattern, bool& failed) {
    failed = false;
    try {
        return TEasyPattern().Translate(QString::fromUtf8(pattern));
    } catch (const EEasyPattern& error) {
        failed = true;
        return error.message();
    }
}

// Both helpers compare the text the same way. The failed check is what stops an error message from
// passing as a translation, and the reverse.
void ExpectTranslations(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        bool failed = false;
        EXPECT_EQ(Translate(c.pattern, failed), QString::fromUtf8(c.expected)) << c.pattern;
        EXPECT_FALSE(failed) << c.pattern;
    }
}

void ExpectErrors(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        bool failed = false;
        EXPECT_EQ(Translate(c.pattern, failed), QString::fromUtf8(c.expected)) << c.pattern;
        EXPECT_TRUE(failed) << c.pattern;
    }
}

// Each bracketed part becomes a non-capturing group, and text outside the brackets is literal with
// regex characters escaped. Named classes become POSIX classes inside a set. "#" and ";" start a
// comment that runs to the next \n or \r.
TEST(EasyPattern, DocumentedExamples) {
    ExpectTranslations({
        {"[3 digits '-' 4 digits]", R"((?:[[:digit:]]{3}\-[[:digit:]]{4}))"},
        {"[letter or digit]", "(?:[[:alpha:][:digit:]])"},
        {"[not digit]", "(?:[^[:digit:]])"},
        {"[not wordchar]", R"((?:[ \t\n\x0b\f\r]))"},
        {"[2 to 5 letters]", "(?:[[:alpha:]]{2,5})"},
        {"[1 or more digits]", "(?:[[:digit:]]+)"},
        {"[0+ digits]", "(?:[[:digit:]]*)"},
        {"a.b", R"((?:a\.b))"},
        {"[capture (digit) as 'num']", "(?:(?P<num>(?:[[:digit:]])))"},
        {"[digit # any comment ] here\n letter]", "(?:[[:digit:]][[:alpha:]])"},
        {"[digit ; to the end of the line\r letter]", "(?:[[:digit:]][[:alpha:]])"},
    });
}

// Keywords ignore case, and plurals mean the same as singulars. "or" between plain classes merges
// them into one set. Between quantified or negated elements it becomes an alternation of groups
// instead. A leading "or" leaves an empty first alternative, and "[]" and an empty pattern give
// nothing at all.
TEST(EasyPattern, LiteralTextAndAlternation) {
    ExpectTranslations({
        {"", ""},
        {"Tel: [3 digits] (home)", R"((?:Tel: )(?:[[:digit:]]{3})(?: \(home\)))"},
        {"$()*+.?\\]^{|}", R"((?:\$\(\)\*\+\.\?\\\]\^\{\|\}))"},
        {"[3 digits or 4 letters]", "(?:(?:[[:digit:]]{3})|(?:[[:alpha:]]{4}))"},
        {"[digit or not letter]", "(?:(?:[[:digit:]])|(?:[^[:alpha:]]))"},
        {"[or digit]", "(?:|(?:[[:digit:]]))"},
        {"[]", ""},
        {"[digit][letter]", "(?:[[:digit:]])(?:[[:alpha:]])"},
        {"[DIGITS or Letters]", "(?:[[:digit:][:alpha:]])"},
    });
}

// "char" absorbs whatever it is joined with and gives ".". wordchar is a negated set, so joined
// with digit it becomes an alternation. Text in <...> is a literal set with "-", "^" and "]"
// escaped, and an empty <> gives ".". Quoted strings of either kind run together. Standalone "+"
// and "-" between elements add nothing.
TEST(EasyPattern, ClassesAndMerging) {
    ExpectTranslations({
        {"[letter or digit or space]", "(?:[[:alpha:][:digit:] ])"},
        {"[char or digit]", "(?:.)"},
        {"[wordchar or digit]", R"((?:(?:[^ \t\n\x0b\f\r])|(?:[[:digit:]])))"},
        {"[wordchar or linechar]", R"((?:[^ \t\n\x0b\f\r^\n\x0b\f\r]))"},
        {"[not 'a' or 'b']", "(?:[^ab])"},
        {"['.']", R"((?:\.))"},
        {"['-']", R"((?:\-))"},
        {"[<a-z>]", R"((?:[a\-z]))"},
        {"[<^]>]", R"((?:[\^\]]))"},
        {"[<>]", "(?:.)"},
        {"[space]", "(?: )"},
        {"[tab]", R"((?:\t))"},
        {"[null]", R"((?:[\x00]))"},
        {"['ab' \"c\"]", "(?:abc)"},
        {"[\"a+b\"]", R"((?:a\+b))"},
        {"[crlf newline]", R"((?:\r\n(?:\r\n|\r|\n)))"},
        {"[+ digit - letter]", "(?:[[:digit:]][[:alpha:]])"},
        {"[anyexcept symbol]", R"((?:[^\~\@\#\$\%\^\&\*]))"},
        {"[non lowercase]", "(?:[^[:lower:]])"},
    });
}

// "2..4", "2-4" and "2 to 4" all give {2,4}. "or more" and "+" give {n,}, and "many" gives {2,}.
// Leading zeros are dropped, and "$10" is hexadecimal, giving 16. An element of more than one
// item, a negation or a second count is wrapped in a group before being quantified, so "2 3
// digits" gives {3} inside {2}. Very large counts are copied as text, not parsed into a number.
TEST(EasyPattern, Quantifiers) {
    ExpectTranslations({
        {"[2..4 digits]", "(?:[[:digit:]]{2,4})"},
        {"[2-4 digits]", "(?:[[:digit:]]{2,4})"},
        {"[3 to 3 digits]", "(?:[[:digit:]]{3,3})"},
        {"[2 or more digits]", "(?:[[:digit:]]{2,})"},
        {"[2+ digits]", "(?:[[:digit:]]{2,})"},
        {"[007 chars]", "(?:.{7})"},
        {"[$10 chars]", "(?:.{16})"},
        {"[optional 'a' many digits]", "(?:a?[[:digit:]]{2,})"},
        {"[zeroorone \"ab\"]", "(?:(?:ab)?)"},
        {"[zeroormore char]", "(?:.*)"},
        {"[oneormore word]", R"((?:(?:[^ \t\n\x0b\f\r]+)+))"},
        {"[twoormore (letter digit)]", "(?:(?:(?:(?:[[:alpha:]][[:digit:]]))){2,})"},
        {"[3 not digit]", "(?:(?:[^[:digit:]]){3})"},
        {"[2 3 digits]", "(?:(?:[[:digit:]]{3}){2})"},
        {"[3]", "(?:(?:){3})"},
        // As stored patterns know them: "shortest" keeps the element, "longest" adds "?".
        {"[shortest 1+ digits]", "(?:[[:digit:]]+)"},
        {"[longest 1+ digits]", "(?:(?:[[:digit:]]+?))"},
        {"[99999999999999999999999 to 100000000000000000000000 chars]",
         "(?:.{99999999999999999999999,100000000000000000000000})"},
    });
}

// A plain (...) does not capture. A digit right after it numbers it as a capturing group, as in
// "(digit)1 group1". capture(...) captures, and "as" gives it a name. The must...With words become
// lookbehind for Begin and Start, lookahead for End, and the negative forms for Not.
TEST(EasyPattern, GroupsCapturesAndAssertions) {
    ExpectTranslations({
        {"[(digit)]", "(?:(?:(?:[[:digit:]])))"},
        {"[(digit)1 group1]", R"((?:((?:[[:digit:]]))\1))"},
        {"[(digit or letter)]", "(?:(?:(?:[[:digit:][:alpha:]])))"},
        {"[capture (3 digits)]", "(?:((?:[[:digit:]]{3})))"},
        {"[capture (digit) as \"n\"]", "(?:(?P<n>(?:[[:digit:]])))"},
        {"[GROUP12]", R"((?:\12))"},
        // A digit right after a back reference would read as part of its number.
        {"[group1 '2']", R"((?:\1(?:)2))"},
        {"[mustBeginWith ('$') 1+ digits]", R"((?:(?<=(?:\$))[[:digit:]]+))"},
        {"[mustStartWith (digit)]", "(?:(?<=(?:[[:digit:]])))"},
        {"[mustNotBeginWith (digit)]", "(?:(?<!(?:[[:digit:]])))"},
        {"[mustNotStartWith (digit)]", "(?:(?<!(?:[[:digit:]])))"},
        {"[mustEndWith (digit)]", "(?:(?=(?:[[:digit:]])))"},
        {"[mustNotEndWith (digit)]", "(?:(?!(?:[[:digit:]])))"},
    });
}

TEST(EasyPattern, AsciiAndEbcdicCodes) {
    ExpectTranslations({
        {"[ascii(65)]", R"((?:[\x41]))"},
        {"[asc(321)]", R"((?:[\x41]))"},  // low 8 bits
        {"[ascii($41 66)]", "(?:AB)"},
        {"[ascii(40 41)]", R"((?:\(\)))"},
        {"[ascii(65) or ascii(66)]", R"((?:[\x41\x42]))"},
        {"[ascii()]", ""},
        {"[ebcdic('A')]", R"((?:[\xc1]))"},
        {"[ebcdic(\"09\")]", "(?:\u00F0\u00F9)"},
        {"[ebcdic(\"\\x41\\n\")]", "(?:\u00C1%)"},
        {"[ebcdic('\\cA')]", R"((?:[\x01]))"},
        {"[ebcdic('\\\\')]", R"((?:[\xe0]))"},
        {"[ebcdic('\\q')]", "(?:\u00E0\u02DC)"},      // an unknown escape keeps its backslash
        {"[ebcdic(\"a\" 'b')]", "(?:\u0081\u201A)"},  // ANSI 0x82 is U+201A
        // Codes are Windows-1252 bytes: those that stand for characters above 255 name them.
        {"[ascii(128)]", R"((?:[\x{20ac}]))"},
        {"[ascii(129)]", R"((?:[\x81]))"},
        {"[ascii(128 159 160)]", "(?:\u20AC\u0178\u00A0)"},
        {"[ebcdic('b')]", R"((?:[\x{201a}]))"},
    });
}

TEST(EasyPattern, EbcdicTableIsThePosixConversion) {
    // Spot checks of the table: letters, digits, blank, and its being a permutation.
    EXPECT_EQ(kAsciiToEbcdic[u'A'], 0xC1);
    EXPECT_EQ(kAsciiToEbcdic[u'J'], 0xD1);
    EXPECT_EQ(kAsciiToEbcdic[u'a'], 0x81);
    EXPECT_EQ(kAsciiToEbcdic[u'0'], 0xF0);
    EXPECT_EQ(kAsciiToEbcdic[u' '], 0x40);
    EXPECT_EQ(kAsciiToEbcdic[u'['], 0xAD);
    EXPECT_EQ(kAsciiToEbcdic[0xFF], 0xFF);
    // Every value from 0 to 255 must occur somewhere in the table, which is what makes it the
    // permutation the comment above expects.
    std::array<bool, 256> seen{};
    for (std::uint8_t v : kAsciiToEbcdic)
        seen[v] = true;
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool b) { return b; }));
}

TEST(EasyPattern, ErrorMessages) {
    ExpectErrors({
        {"[5 to 2 letters]", "Line: 1 {n,m} m must be greater than or equal to n, found 2"},
        {"[fooword]", "Line: 1 fooword is not a valid keyword, found fooword"},
        {"[digit\n\n fooword]", "Line: 3 fooword is not a valid keyword, found fooword"},
        {"[3 or 4 digits]", "Line: 1 Expecting <digits> or more ... , found 4"},
        {"[3 to digits]", "Line: 1 Expecting 3 to <digits>, found [:digit:]"},
        {"[more digits]", "Line: 1 Invalid quantifier more, found more"},
        {"[To digits]", "Line: 1 Invalid quantifier To, found To"},
        {"[3 . digits]", "Line: 1 Expecting .. range, found ."},
        {"[digit",
         "Line: 1 Unexpected end of string - check for enclosed <> () or string quotes, found "
         "digit"},
        {"[12",
         "Line: 1 Unexpected end of string - check for enclosed <> () or string quotes, found 12"},
        {"['abc]",
         "Line: 1 Unexpected end of string - check for enclosed <> () or string quotes, found "
         "abc]"},
        {"[<abc",
         "Line: 1 Unexpected end of string - check for enclosed <> () or string quotes, found "
         "abc"},
        {"[digit ", "Line: 1 Expecting ], found "},
        {"[(digit]", "Line: 1 Unmatched () - you need a ), found ]"},
        {"[not 3]", "Line: 1 Expecting a character class after 'not', found 3"},
        {"[not char]", "Line: 1 'not char' does not make sense, found "},
        {"[capture digit]", "Line: 1 capture must be followed by ( ... ), found [:digit:]"},
        {"[capture (digit) as digit]", "Line: 1 expecting capture() as 'varname', found [:digit:]"},
        {"[mustEndWith digit]", "Line: 1 mustEndWith must be followed by ( ... ), found [:digit:]"},
        {"[MUSTBEGINWITH 'a']", "Line: 1 MUSTBEGINWITH must be followed by ( ... ), found a"},
        {"[groupx]", "Invalid group name [groupx]"},
        {"[group]", "Invalid group name [group]"},
        {"[ascii 65]", "Line: 1 ascii must be followed by ( ... ), found 65"},
        {"[ascii(65 digit)]", "Line: 1 ascii must be followed by ( ... ), found [:digit:]"},
        {"[ebcdic(digit)]", "Line: 1 ebcdic must be followed by ( string value ), found [:digit:]"},
        {"[ebcdic('\\xG1')]", "\\xHH Invalid hex digit 'G'"},
        {"[ebcdic('\\x4')]", "\\xHH Invalid hex digit ''"},
        {"[ebcdic('\u0100')]",
         "Line: 1 ebcdic() has no code for the character U+0100 (codes above 255 cannot be "
         "converted), found \u0100"},
    });
}

// 100000 open parentheses must hit the nesting limit, and 100000 stacked "optional" words must
// also end in a "Pattern" error rather than exhausting the stack. A capture name may hold only
// letters, digits and _, so text like "a>b)(x" cannot close the (?P<...>) early and inject pattern
// text.
TEST(EasyPattern, HostileInputIsAnErrorNotACrash) {
    bool failed = false;
    EXPECT_EQ(Translate(("[" + std::string(100000, '(')).c_str(), failed),
              QStringLiteral("Line: 1 Pattern is nested too deeply, found ("));
    EXPECT_TRUE(failed);
    std::string quantifiers = "[";
    for (int i = 0; i < 100000; ++i)
        quantifiers += "optional ";
    EXPECT_TRUE(Translate((quantifiers + "digit]").c_str(), failed).startsWith(u"Line: 1 Pattern"));
    EXPECT_TRUE(failed);
    EXPECT_EQ(Translate("[capture (digit) as 'a>b)(x']", failed),
              QStringLiteral("Line: 1 A capture name is letters, digits and _ and begins with no "
                             "digit, found a>b)(x"));
}

TEST(EasyPattern, EveryKeywordIsKnownAndItsExpansionCompiles) {
    // The keyword count is pinned, so adding or removing a keyword means updating this number.
    EXPECT_EQ(EasyKeywords().size(), 153u);
    for (const EasyKeyword& k : EasyKeywords()) {
        // Operator and parser words are skipped because alone in brackets they are not a complete
        // pattern.
        if (k.kind == EasyKeywordKind::Operator || k.kind == EasyKeywordKind::Parser) continue;
        const QString name = QString::fromLatin1(k.name);
        for (const QString& spelling : {name, name.toUpper(), name.toLower()}) {
            bool failed = false;
            const QString regex = Translate(('[' + spelling + ']').toUtf8().constData(), failed);
            ASSERT_FALSE(failed) << spelling.toStdString() << ": " << regex.toStdString();
            QString error;
            // Matching against "x" only checks that the regex compiles. A false result, with error
            // text, means it did not.
            EXPECT_TRUE(RegexFindAll(regex, QStringLiteral("x"), nullptr, error))
                << regex.toStdString() << error.toStdString();
        }
    }
}

// "555-98765" yields "555-9876" because nothing requires a boundary after the fourth digit. The
// stored meanings of shortest and longest show in practice: "longest" adds a lazy "?" and matches
// one digit at a time, while "shortest" stays greedy. "group1" after a captured letter finds
// doubled letters, and ascii(128) matches the euro sign in the text.
TEST(EasyPattern, TranslationsMatchWhatTheyDescribe) {
    struct MatchCase {
        const char* pattern;
        const char* text;
        const char* matches;  // joined by "|"
    };
    const MatchCase cases[] = {
        {"[3 digits '-' 4 digits]", "call 555-1234 or 555-98765", "555-1234|555-9876"},
        {"[1+ digits]", "a1b22", "1|22"},
        {"[longest 1+ digits]", "123", "1|2|3"},
        {"[shortest 1+ digits]", "123", "123"},
        {"[capture (letter) group1]", "abbcdd", "bb|dd"},
        {"[ipaddress]", "at 10.0.0.255 now", "10.0.0.255"},
        {"[socialsecuritynumber]", "id 123-45-6789", "123-45-6789"},
        {"[not digit or space]", "a1 b", "a|b"},
        {"[ascii(128) 1+ digits]", "cost \u20AC12", "\u20AC12"},
    };
    for (const MatchCase& c : cases) {
        QString error;
        const QString regex = TEasyPattern().Translate(QString::fromUtf8(c.pattern));
        const auto result = RegexFindAll(regex, QString::fromUtf8(c.text), nullptr, error);
        // ASSERT stops the loop before result is dereferenced when the regex failed to compile.
        ASSERT_TRUE(result) << c.pattern << error.toStdString();
        EXPECT_EQ(result->matches.join(u'|'), QString::fromUtf8(c.matches)) << c.pattern;
    }
}

}  // namespace
