// What the loop remembers per line and per name (parsed lines, label lines, variable slots)
// must give the results of working everything out anew, also after the lines or the variable
// levels change under it.
#include <gtest/gtest.h>

#include "tests/support/testengine.h"

namespace {

// One case: a script, the text of the file it includes, and the exact output expected.
struct RememberedCase {
    const char* name;
    const char* script;  // "@" stands for the folder of the included file
    const char* include;
    const char* output;
};

// Each case runs in a fresh engine, so nothing remembered carries over between cases. In the first
// case, n=1 is printed, the Include adds 100 making n=101, and the loop then prints n=102 and
// n=103 before stopping.
TEST(RememberedLines, GiveTheResultsOfAFreshReading) {
    const RememberedCase cases[] = {
        {"lines run before an Include are found again at their new places",
         "Let>n=0\nGoto>start\nLabel>inc\nInclude>@/part.inc\nGoto>back\nLabel>start\n"
         "Let>n=n+1\nSOWriteLn>n=%n%\nIf>n=1,inc\nLabel>back\nIf>n<103,start",
         "SOWriteLn>inc a\nLet>n=n+100", "n=1\ninc a\nn=102\nn=103\n"},
        {"an If jumps to its label at the place the Include moved it to",
         "Let>n=0\nLabel>top\nLet>n=n+1\nIf>n>1,after\nInclude>@/part.inc\nLabel>after\n"
         "SOWriteLn>after %n%\nIf>n<3,top",
         "SOWriteLn>one\nSOWriteLn>two", "one\ntwo\nafter 1\nafter 2\nafter 3\n"},
        {"a label that an Include brings in is found",
         "Include>@/part.inc\nGoto>inner\nSOWriteLn>skipped\nLabel>inner2\nSOWriteLn>end",
         "SOWriteLn>included\nGoto>inner2\nLabel>inner\nSOWriteLn>never", "included\nend\n"},
        {"names in any case are one variable",
         "Let>Abc=1\nLet>k=0\nLabel>top\nLet>aBC=ABC+1\nLet>k=k+1\nIf>K<3,top\n"
         "SOWriteLn>%abc% %ABC%",
         "", "4 4\n"},
        {"a remembered slot follows LOCALVARS and the levels of subroutines",
         "Let>x=1\nGosub>s\nLet>LOCALVARS=1\nGosub>s\nSOWriteLn>%x%\nSRT>s\nLet>x=x+10\n"
         "SOWriteLn>in %x%\nEND>s",
         "", "in 11\nin 21\n11\n"},
        {"array elements made in a loop are found by later lines",
         "Let>k=0\nLabel>top\nLet>k=k+1\nLet>a_%k%=k*2\nIf>k<3,top\nLet>j=A_2\n"
         "SOWriteLn>%a_1% %A_2% %a_3% %j%",
         "", "2 4 6 4\n"},
        {"a variable made after a name was looked up as missing is found",
         "Let>k=0\nLabel>top\nLet>v=late\nSOWriteLn>%v%\nLet>late=here\nLet>k=k+1\nIf>k<2,top", "",
         "late\nhere\n"},
    };
    for (const RememberedCase& c : cases) {
        TestEngine t;
        t.write("part.inc", QString::fromUtf8(c.include));
        QString script = QString::fromUtf8(c.script);
        // Puts the temporary folder's path in place of "@", so Include reads the part.inc just
        // written.
        script.replace(u'@', t.dir.path());
        t.run(script);
        EXPECT_EQ(t.host.output, QString::fromUtf8(c.output)) << c.name;
        // No message boxes may have been shown: an error from a stale line or slot would show up
        // here even when the output looked right.
        EXPECT_TRUE(t.host.boxes.isEmpty())
            << c.name << ": " << qPrintable(t.host.boxes.join(u'|'));
    }
}

}  // namespace
