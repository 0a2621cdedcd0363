// Arrays: the CSV field splitter, CSVFileToArray, ArrayCount, ArraySort and ArrayDim.
#include <gtest/gtest.h>

#include "components/csv/csvsplit.h"
#include "tests/support/scriptcases.h"

namespace {

// Each case pairs a line with the fields SplitCsvLine must return. An empty line gives no fields
// at all, a lone comma gives two empty ones, and blanks around unquoted text are kept.
TEST(Arrays, CsvLineSplitting) {
    const struct {
        const char* line;
        QStringList fields;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a,\"b,c\"", {"a", "b,c"}},
        {"a,", {"a", ""}},
        {",", {"", ""}},
        {" a , b ", {" a ", " b "}},
        {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        {"\"\"", {""}},
        {"a, \"b,c\",d", {"a", "b,c", "d"}},       // blanks before an opening quote
        {"\"ab\"cd,e", {"abcd", "e"}},             // text after the closing quote is kept
        {"\"never closed,x", {"never closed,x"}},  // an open quote takes the rest
        {"a\"b,c", {"a\"b", "c"}},                 // a quote inside a field is a character
        {"\"a\"\"", {"a\""}},
    };
    // The streamed line identifies the failing case, since the table has no other label.
    for (const auto& c : cases)
        EXPECT_EQ(SplitCsvLine(QString::fromUtf8(c.line)), c.fields) << c.line;
}

TEST(Arrays, CsvFileToArray) {
    TestEngine t;
    // The file mixes CRLF and LF endings and holds a blank line and a doubled quote inside quotes.
    const QString csv =
        t.write(QStringLiteral("data.csv"), QStringLiteral("a,\"b,c\"\r\nd\r\n\r\nx,,\"q\"\"\"\n"));
    // Trace of the expected output: row 1 is a and b,c with count 2; row 2 has one field; the
    // blank row 3 has count 0; row 4 is x, an empty field and q" with count 3; the array has 4
    // rows. A missing file leaves ##NOFILE## in the target variable.
    t.run(QStringLiteral("CSVFileToArray>%1,name\n"
                         "SOWrite>%name_1_0%|%name_1_1%|%name_1_count%|%name_2_0%|%name_2_count%"
                         "|%name_3_count%|%name_4_1%|%name_4_2%|%name_4_count%|%name_count%\n"
                         "CSVFileToArray>%1.missing,other\nSOWrite> %other%")
              .arg(csv));
    // name_4_1 is the empty middle field of row 4, hence the two bars side by side.
    EXPECT_EQ(t.host.output, QStringLiteral("a|b,c|2|d|1|0||q\"|3|4 ##NOFILE##"));
    // No box may appear, not even for the missing file; the joined texts show any that did.
    EXPECT_TRUE(t.host.boxes.isEmpty()) << t.host.boxes.join(u'\n').toStdString();
}

// A file without a byte-order mark is read as Windows-1252, while one starting with the UTF-8 mark
// is read as UTF-8. Both must therefore yield the same euro sign.
TEST(Arrays, CsvFileReadsAnsiAndMarkedUtf8) {
    TestEngine t;
    const QString ansi = t.dir.filePath(QStringLiteral("ansi.csv"));
    QFile f(ansi);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("caf\xE9,\x80\r\n");  // Windows-1252: e acute, euro sign
    f.close();
    const QString utf8 =
        t.write(QStringLiteral("utf8.csv"), QStringLiteral("\uFEFFna\u00EFve,\u20AC"));
    t.run(QStringLiteral("CSVFileToArray>%1,a\nCSVFileToArray>%2,u\n"
                         "SOWrite>%a_1_0% %a_1_1% %u_1_0% %u_1_1%")
              .arg(ansi, utf8));
    EXPECT_EQ(t.host.output, QStringLiteral("caf\u00E9 \u20AC na\u00EFve \u20AC"));
}

TEST(Arrays, CountAndSort) {
    // The third entry of each case is the error text expected, or nullptr for none. Counting
    // starts at index 1, or at 0 when an element 0 exists, and stops at the first gap, so a_1 and
    // a_3 count as 1. The third ArrayCount parameter is a pattern where n marks the number, and it
    // may itself come from a variable. Sorting ignores case and compares text, not numbers, so 2,
    // 10, 1 becomes 1 10 2.
    RunScriptCases({
        {"Let>a_1=x\nLet>a_2=y\nLet>a_3=z\nArrayCount>a,n\nSOWrite>%n%", "3", nullptr},
        {"Let>a_0=w\nLet>a_1=x\nLet>a_2=y\nLet>a_3=z\nLet>a_4=v\nArrayCount>a,n\nSOWrite>%n%", "5",
         nullptr},
        {"ArrayCount>a,n\nSOWrite>%n%", "0", nullptr},
        {"Let>a_0=w\nArrayCount>a,n\nSOWrite>%n%", "1", nullptr},
        {"Let>a_1=x\nLet>a_3=z\nArrayCount>a,n\nSOWrite>%n%", "1", nullptr},
        {"Let>a[1]=x\nLet>a[2]=y\nArrayCount>a,n,[n]\nSOWrite>%n%", "2", nullptr},
        {"Let>b=a\nLet>p=[n]\nLet>a[1]=x\nArrayCount>b,n,p\nSOWrite>%n%", "1", nullptr},
        {"Let>a_1=\nLet>a_2=y\nArrayCount>a,n\nSOWrite>%n%", "2", nullptr},  // empty values exist
        {"Let>VAREXPLICIT=1\nLet>a_1=x\nLet>a_2=y\nArrayCount>a,n\nSOWrite>%n%", "2", nullptr},
        {"ArrayCount>\"a,n\"", "", "Missing parameters in ArrayCount"},
        {"ArrayCount>a,n,_x", "", "The index pattern of ArrayCount must contain the letter n: _x"},
        {"Let>a_1=b\nLet>a_2=A\nLet>a_3=c\nArraySort>a\nSOWrite>%a_1%%a_2%%a_3%", "Abc", nullptr},
        {"Let>a_0=b\nLet>a_1=C\nLet>a_2=a\nArraySort>a\nSOWrite>%a_0%%a_1%%a_2%", "abC", nullptr},
        {"Let>a.1=2\nLet>a.2=10\nLet>a.3=1\nArraySort>a,.n\nSOWrite>%a.1% %a.2% %a.3%", "1 10 2",
         nullptr},
        {"Let>a_1=x\nArraySort>a,\"_n\"\nSOWrite>%a_1%", "x", nullptr},
        // Punctuation and symbols before digits, digits before letters, in any locale.
        {"Let>a_1=b\nLet>a_2=~x\nLet>a_3=1\nLet>a_4=A\nLet>a_5=@\nArraySort>a\n"
         "SOWrite>%a_1% %a_2% %a_3% %a_4% %a_5%",
         "@ ~x 1 A b", nullptr},
        {"ArraySort>a,x", "", "The index pattern of ArraySort must contain the letter n: x"},
    });
}

TEST(Arrays, Dim) {
    TestEngine t;
    // freshStore gives a level-0 table so msArrayDim can be called directly and the table
    // inspected afterwards. The name comes back as LIST holding <array>, with empty elements 1 to
    // 3 whose arrayFlag is 1 and no element 4.
    tVarArray vars = t.freshStore();
    t.engine.ExecProcByName("msArrayDim", QStringLiteral("list,3"), vars);
    const tVarTable& top = vars.back();
    const int array = top.find(u"LIST");
    ASSERT_GE(array, 0);
    EXPECT_EQ(top.variables[array].value, QStringLiteral("<array>"));
    for (const char* name : {"LIST_1", "LIST_2", "LIST_3"}) {
        const int at = top.find(QString::fromLatin1(name));
        ASSERT_GE(at, 0) << name;
        EXPECT_EQ(top.variables[at].value, QString());
        EXPECT_EQ(top.variables[at].arrayFlag, 1);
    }
    EXPECT_LT(top.find(u"LIST_4"), 0);
    // A second ArrayDim keeps existing elements, and the size may come from a variable. A zero or
    // negative size gives an empty array. A size above 1000000 is refused and the array is not
    // declared, so %a% stays literal.
    RunScriptCases({
        {"ArrayDim>a,2\nArrayCount>a,n\nSOWrite>%n% %a%", "2 <array>", nullptr},
        {"Let>s=2\nArrayDim>a,s\nLet>a_1=x\nArrayDim>a,2\nSOWrite>%a_1%", "x", nullptr},
        {"ArrayDim>a,0\nArrayCount>a,n\nSOWrite>%n% %a%", "0 <array>", nullptr},
        {"ArrayDim>a,-5\nArrayCount>a,n\nSOWrite>%n%", "0", nullptr},
        {"ArrayDim>a,2000000000\nSOWrite>%a%", "%a%",
         "ArrayDim size 2000000000 is too large (at most 1000000)"},
    });
}

// With LOCALVARS=1, an array made inside a subroutine is gone after the return: the count is 2
// inside and 0 after.
TEST(Arrays, DimInsideASubroutineIsLocal) {
    RunScriptCases({
        {"Let>LOCALVARS=1\nGosub>s\nArrayCount>a,n\nSOWrite> after %n%\n"
         "SRT>s\nArrayDim>a,2\nArrayCount>a,n\nSOWrite>inside %n%\nEND>s",
         "inside 2 after 0", nullptr},
    });
}

}  // namespace
