// Line model and command recognition: cutting lines, refining prefixes to codes, the table.
#include <gtest/gtest.h>

#include <QSet>

#include "engine/commandtable.h"
#include "tests/support/qtprint.h"

namespace {

// Follows the recognition path: strip leading white space, refine the prefix taken from it against
// the whole stripped line, then turn the code back into text.
QString CodeOf(const QString& line) {
    const QStringView stripped = StripLeadingWhite(line);
    return CodeToString(RefineCommandCode(LinePrefix(stripped), stripped));
}

struct RefineCase {
    const char* line;
    const char* code;
};

TEST(RefineCommandCode, TableOfLines) {
    // A name matches on its leading letters, so Sen, SENDxyz and SendText all give SEN, and a
    // longer name wins where it fits, as SetEnvVarX giving SEV. A space before the > breaks a long
    // match and falls back to the short code, as WaitWindowOpen > giving WAI and IfFileExists >
    // giving IFF. Otherwise the first letters are upper-cased, as GET or X, and an empty line
    // gives an empty code.
    const RefineCase cases[] = {
        {"  send>abc", "SEN"},
        {"Sen>abc", "SEN"},
        {"SENDxyz>abc", "SEN"},
        {"SendText>abc", "SEN"},
        {"SetFocusXYZ>Notepad", "SET"},
        {"SetEnvVarX>a,b", "SEV"},
        {"SetDialogObjectVisible>a,b,c", "SDV"},
        {"SetDialogProperty>a,b,c,d", "SDP"},
        {"WaitWindowOpen>x", "WWO"},
        {"WaitWindowOpen >x", "WAI"},
        {"WAITWINDOWOPEN", "WAI"},
        {"waitwindowclosed>x", "WWC"},
        {"WaitReady>1", "WRD"},
        {"Wait>1", "WAI"},
        {"Waitable>1", "WAI"},
        {"WaitClipBoard", "WCB"},
        {"WaitClipBoardXYZ>1", "WCB"},
        {"WaitProcessTerminated>x", "WPT"},
        {"WaitWindowChanged>5", "WWX"},
        {"IfFileExists>a", "IFE"},
        {"IfFileExists >a", "IFF"},
        {"IfFileChanged>a,b", "IFC"},
        {"IfWindowOpen>a", "IFW"},
        {"IfDirExists>a", "IFD"},
        {"If>a=1", "IF>"},
        {"CapsOff", "COF"},
        {"CapsOn", "CAP"},
        {"ScreenCapture>a", "SCP"},
        {"ScrollOff", "SOF"},
        {"GetWindowText>a,b", "GWT"},
        {"GetWindowTextEx>a,b", "GWE"},
        {"GetActiveChildWindow>a,b,c", "GET"},
        {"GetDialogProperty>a", "GDP"},
        {"GetTextReset", "GTR"},
        {"GAC>a,b,c", "GAC"},
        {"ChangeIcon>x", "CHA"},
        {"ICO>x", "ICO"},
        {"MouseMoveRel>1,1", "MMR"},
        {"MouseOver>1,1", "MVR"},
        {"MouseMove>1,1", "MOU"},
        {"Message>x", "MSG"},
        {"MessageModal>x", "MDL"},
        {"FileSize>a,b", "FSZ"},
        {"ReadLn>a,1,b", "RLN"},
        {"Writeanything>a", "WLN"},
        {"DDEPoke>a", "DPK"},
        {"DayOfWeek>a", "DOW"},
        {"Day>a", "DAY"},
        {"Mov>a,b", "MOV"},
        {"MoveFile>a,b", "MOV"},
        {"MoveWindow>a,1,2", "MVW"},
        {"CloseDialog>a", "CDG"},
        {"CloseWindow>a", "CLO"},
        {"ResizeWindow>a,1,2", "RSW"},
        {"ResetDialogAction>a", "RDA"},
        {"RegEx>a", "RGX"},
        {"RegistryDelVal>a", "RDV"},
        {"Shutdown>1", "SDW"},
        {"LibFunc>a", "LIB"},
        {"LibFuncW>a", "LIW"},
        {"LibFree>a", "LFR"},
        {"Comparison>a", "CPB"},
        {"FindImagePos>a", "FIP"},
        {"FindWindowWithText>a", "FIN"},
        {"TelnetClose>a", "TNQ"},
        {"DBClose>a", "DBX"},
        {"DBConnect>a", "DBC"},
        {"xlGetCell>a", "XGC"},
        {"xlGetSheetDims>a", "XSD"},
        {"xlSave>a", "XLS"},
        {"xlSetCell>a", "XSC"},
        {"xlAddSheet>a", "XAS"},
        {"xlDelCol>a", "XDC"},
        {"AddTrayHandler>a,b,c", "ATH"},
        {"AddTrayIcon>a,b,c", "ATI"},
        {"AddDialogHandler>a", "ADH"},
        {"Add>x,1", "ADD"},
        {"DelTrayIcon>a", "DTI"},
        {"DeleteFile>a", "DEL"},
        {"SOWrite>a", "SOW"},
        {"SOWriteLn>a", "SOL"},
        {"LabelToVar>a,b", "L2V"},
        {"Label>a", "LAB"},
        {"ArrayCount>a,b", "ARC"},
        {"ArraySort>a", "ARS"},
        {"ArrayDim>a", "ARR"},
        {"ExtractFileExt>a", "EFE"},
        {"ExtractFilePath>a", "EFP"},
        {"If", "IF"},
        {"", ""},
        {"\t x", "X"},
    };
    // The line is streamed with a failure so the rows can be told apart.
    for (const RefineCase& c : cases)
        EXPECT_EQ(CodeOf(QString::fromUtf8(c.line)), QLatin1String(c.code)) << c.line;
}

struct CutCase {
    const char* line;
    const char* name;
    const char* params;
};

TEST(LineModel, CutsNameAndParameters) {
    // The name runs up to the first >, and text after it is kept as is, including a later > and
    // trailing blanks. Without a >, the whole line is the name, and the parameters are the text
    // after the first space, or the whole line when there is no space.
    const CutCase cases[] = {
        {"  send>abc", "send", "abc"},
        {"Let>x=a>b, c ", "Let", "x=a>b, c "},
        {"Label start", "Label start", "start"},
        {"Exit", "Exit", "Exit"},
        {"WaitWindowOpen >x", "WaitWindowOpen ", "x"},
        {"Send>", "Send", ""},
    };
    for (const CutCase& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        const QStringView stripped = StripLeadingWhite(line);
        EXPECT_EQ(CommandName(stripped), QLatin1String(c.name)) << c.line;
        EXPECT_EQ(ParameterText(stripped), QLatin1String(c.params)) << c.line;
    }
}

TEST(LineModel, LeadingWhiteSpaceIsEveryControlCharacterAndSpace) {
    // Characters 1 and 31, tab, carriage return and space must all be stripped before the command
    // name.
    const QString line =
        QString(QChar(1)) + QStringLiteral("\t\r ") + QString(QChar(31)) + QStringLiteral("Send>x");
    EXPECT_EQ(StripLeadingWhite(line), QLatin1String("Send>x"));
}

TEST(CommandTable, CodesAreUniqueAndFindable) {
    QSet<QString> seen;
    // Each row's code must appear once, and turning its text back into a code must find that same
    // row, so the enum order and the table order agree.
    for (int i = 0; i < kFuncCodeCount; ++i) {
        const QString code = QLatin1String(CommandTable[i].code);
        EXPECT_FALSE(seen.contains(code)) << qPrintable(code);
        seen.insert(code);
        const std::optional<TFuncCodes> fc = FuncCodeOf(CodeFromString(code));
        ASSERT_TRUE(fc.has_value()) << qPrintable(code);
        EXPECT_EQ(int(*fc), i);
    }
    // A few rows pin their handler names and one minimum parameter count. GET and IF> are codes
    // RefineCommandCode can return that the table does not hold.
    EXPECT_EQ(CommandTable[fcPRE].handler, std::string("DoPress"));
    EXPECT_EQ(CommandTable[fcKIL].handler, std::string("msKillProcess"));
    EXPECT_EQ(CommandTable[fcMVW].minParams, 3);
    EXPECT_FALSE(FuncCodeOf(MakeCode("GET")).has_value());
    EXPECT_FALSE(FuncCodeOf(MakeCode("IF>")).has_value());
}

TEST(CommandTable, SharedHandlers) {
    // Each pair of commands is run by one handler; the names are compared as C strings.
    EXPECT_STREQ(CommandTable[fcRPL].handler, CommandTable[fcSTR].handler);
    EXPECT_STREQ(CommandTable[fcMNU].handler, CommandTable[fcSEL].handler);
    EXPECT_STREQ(CommandTable[fcTBR].handler, CommandTable[fcTOO].handler);
}

}  // namespace
