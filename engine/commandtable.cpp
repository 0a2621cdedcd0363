/*
 * Turns the text of a script line into a command code and then into a row of the command table. A
 * code packs up to three upper-cased UTF-16 characters, 16 bits each, with the first character in
 * the lowest bits; CodeFromString builds a code and CodeToString reverses it. Many commands share
 * their first three letters, so RefineCommandCode takes the prefix code and runs the stripped line
 * through the rule rows of that prefix, and FuncCodeOf then maps the resulting code to its
 * TFuncCodes row. The line helpers expect text whose leading white space StripLeadingWhite has
 * already removed.
 */
#include "engine/commandtable.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

// Holds one row per TFuncCodes value, in that enum's order, because FuncCodeOf turns a row index
// straight into the enum. Each row gives the three-letter code, the handler's name, a number, and
// the comma-separated script names. Some handlers sit under two codes (RPL and STR, MNU and SEL,
// TBR and TOO).
const CommandTableEntry CommandTable[kFuncCodeCount] = {
    {"PRE", "DoPress", 1, "Press"},
    {"REL", "DoRelease", 1, "Release"},
    {"SET", "msSetFocus", 1, "SetFocus"},
    {"SEN", "msSendKeys", 1, "Send,SendText"},
    {"RUN", "msRunProgram", 1, "RunProgram"},
    {"WAI", "msDoWait", 1, "Wait"},
    {"CHA", "msChangeDir", 1, "ChangeDirectory"},
    {"WWO", "WaitForWindow", 1, "WaitWindowOpen"},
    {"WWC", "WaitForCloseWindow", 1, "WaitWindowClosed"},
    {"WWX", "msWaitWindowChange", 0, "WaitWindowChanged"},
    {"MVW", "msMoveWindow", 3, "MoveWindow"},
    {"RSW", "msResizeWindow", 3, "ResizeWindow"},
    {"MOU", "msMouseMoveAbs", 2, "MouseMove"},
    {"MMR", "msMouseMoveRel", 2, "MouseMoveRel"},
    {"CAP", "msCapsOn", 0, "CapsOn"},
    {"COF", "msCapsOff", 0, "CapsOff"},
    {"LDB", "msLDblClick", 0, "LDblClick"},
    {"RDB", "msRDblClick", 0, "RDblClick"},
    {"MDB", "msMDblClick", 0, "MDblClick"},
    {"LCL", "msLClick", 0, "LClick"},
    {"RCL", "msRClick", 0, "RClick"},
    {"MCL", "msMClick", 0, "MClick"},
    {"LUP", "msLUp", 0, "LUp"},
    {"LDO", "msLDown", 0, "LDown"},
    {"RUP", "msRup", 0, "RUp"},
    {"RDO", "msRDown", 0, "RDown"},
    {"MUP", "msMup", 0, "MUp"},
    {"MDO", "msMDown", 0, "MDown"},
    {"EDI", "WriteIniFile", 4, "EditIniFile"},
    {"EXE", "msExecuteFile", 1, "ExecuteFile"},
    {"MAC", "msRunMacro", 1, "Macro"},
    {"WKD", "WaitKeyDown", 1, "WaitKeyDown"},
    {"WCC", "msWaitCursorChange", 1, "WaitCursorChanged"},
    {"WPC", "msWaitColorChange", 4, "WaitPixelColor"},
    {"WRC", "msWaitRectChange", 5, "WaitRectChanged"},
    {"WRD", "msWaitReady", 1, "WaitReady"},
    {"GRC", "msGetRectCheckSum", 5, "GetRectCheckSum"},
    {"COP", "msCopyFile", 2, "CopyFile,CopyFolder"},
    {"MOV", "msMoveFile", 2, "MoveFile"},
    {"REN", "msRenameFile", 2, "RenameFile"},
    {"APP", "msAppendFile", 3, "AppendFile"},
    {"DEL", "msDeleteFiles", 1, "DeleteFile,DeleteFolder"},
    {"MSG", "msMessage", 1, "Message"},
    {"MDL", "msMessageModal", 1, "MessageModal"},
    {"GTP", "msGetCaretPos", 3, "GetCaretPos"},
    {"GPW", "msGetProcId", 3, "GetWindowProcess"},
    {"SON", "msScrollOn", 0, "ScrollOn"},
    {"SOF", "msScrollOff", 0, "ScrollOff"},
    {"NON", "msNumLockOn", 0, "NumOn"},
    {"NOF", "msNumLockOff", 0, "NumOff"},
    {"LET", "msLet", 1, "Let"},
    {"CON", "ConCat", 2, "ConCat"},
    {"INP", "msInput", 1, "Input"},
    {"CRE", "msCreateDir", 1, "CreateDir"},
    {"ADD", "msAdd", 2, "Add"},
    {"SUB", "msSub", 2, "Sub"},
    {"REA", "ReadIniFile", 4, "ReadIniFile"},
    {"GDT", "msGetDate", 1, "GetDate"},
    {"GTM", "msGetTime", 1, "GetTime"},
    {"GCB", "msGetClipboard", 1, "GetClipBoard"},
    {"GWP", "GetWindowCoord", 3, "GetWindowPos"},
    {"GWS", "msGetWindowSize", 3, "GetWindowSize"},
    {"GAW", "msGetActiveWindowMain", 3, "GetActiveWindow"},
    {"GAC", "msGetActiveChildWindow", 3, ""},
    {"GFL", "msGetFileList", 2, "GetFileList"},
    {"SEP", "msSeperateFields", 3, "Separate"},
    {"ARC", "msArrayCount", 2, "ArrayCount"},
    {"ARS", "msArraySort", 1, "ArraySort"},
    {"ARR", "msArrayDim", 1, ""},
    {"PUT", "msPutClipboard", 1, "PutClipBoard"},
    {"WCB", "msWaitClipboard", 0, "WaitClipBoard"},
    {"MID", "msSubString", 4, "MidStr"},
    {"POS", "msPosition", 4, "Position"},
    {"FIN", "NewFWWT", 3, "FindWindowWithText"},
    {"GWL", "msGetWindowList", 1, "GetWindowList"},
    {"GTA", "msGetTextAtMain", 4, "GetTextAtPoint"},
    {"GPT", "msGetTextPos", 2, ""},
    {"GTI", "msGetTextInRect", 5, "GetTextInRect"},
    {"GWE", "msGWTEx", 2, "GetWindowTextEx"},
    {"WST", "msWaitScreenText", 1, "WaitScreenText"},
    {"GWT", "GWT", 2, "GetWindowText"},
    {"GFO", "GetFocusedObject", 1, "GetFocusedObject"},
    {"GHL", "GetHandleListIndex", 0, ""},
    {"YEA", "msYear", 1, "Year"},
    {"DAY", "msDay", 1, "Day"},
    {"DOW", "msDOW", 1, "DayOfWeek"},
    {"MON", "msMon", 1, "Month"},
    {"HOU", "msHour", 1, "Hour"},
    {"MIN", "msMin", 1, "Min"},
    {"SEC", "msSec", 1, "Sec"},
    {"CLO", "msCloseWindow", 1, "CloseWindow"},
    {"FGF", "FTPGetFile", 8, "FTPGetFile"},
    {"FPF", "FTPPutFile", 8, "FTPPutFile"},
    {"FGD", "FTPGetDirList", 8, "FTPGetDirList"},
    {"FDF", "FTPDelFile", 5, "FTPDelFile"},
    {"FRD", "FTPRemoveDir", 5, "FTPRemoveDir"},
    {"FMD", "FTPMakeDir", 5, "FTPMakeDir"},
    {"FRF", "FTPRenameFile", 6, "FTPRenameFile"},
    {"PLA", "msPlayWav", 1, "PlayWav"},
    {"COU", "CountFiles", 3, "CountFiles"},
    {"FSZ", "GetFileSize", 2, "FileSize"},
    {"FDT", "GetFileDate", 2, "FileDate"},
    {"FTM", "GetFileTime", 2, "FileTime"},
    {"LEN", "StrLength", 2, "Length"},
    {"ASK", "msDialog", 1, "Ask"},
    {"GCP", "msGetCursorPos", 2, "GetCursorPos"},
    {"PUS", "msPushButton", 2, "PushButton"},
    {"MVR", "msMouseOver", 2, "MouseOver"},
    {"CBX", "msGetCheckBoxVal", 3, "GetCheckBox"},
    {"SBX", "msSetCheckBoxVal", 3, "SetCheckBox"},
    {"RLN", "msReadLn", 3, "ReadLn"},
    {"RFL", "msReadFile", 2, "ReadFile"},
    {"CSV", "msCSVFileToArray", 2, "CSVFileToArray"},
    {"LIB", "msLoadLibA", 3, "LibFunc"},
    {"LIW", "msLoadLibW", 3, "LibFuncW"},
    {"LLD", "msLoadLibLoader", 2, "LibLoad"},
    {"LFR", "msLoadLibFree", 1, "LibFree"},
    {"CRY", "msCrypt", 3, "Crypt"},
    {"CRX", "msCryptEx", 3, ""},
    {"GTN", "msGetTreeNode", 8, "GetTreeNode"},
    {"GLI", "msGetListIndex", 9, "GetListItem"},
    {"WLN", "msWriteLn", 3, "WriteLn"},
    {"DRQ", "msDDERequest", 5, "DDERequest"},
    {"DPK", "msDDEPoke", 4, "DDEPoke"},
    {"GEV", "msGetEnvVar", 2, "GetEnvVar"},
    {"SEV", "msPutEnvVar", 2, "SetEnvVar"},
    {"RAN", "msRand", 2, "Random"},
    {"TIM", "msTimeStamp", 2, "TimeStamp"},
    {"DAT", "msDateStamp", 2, "DateStamp"},
    {"GPC", "msGetPixelColor", 3, "GetPixelColor"},
    {"ASC", "msAnsi", 1, "Ascii"},
    {"WIN", "msWindowAction", 2, "WindowAction"},
    {"RRK", "msRegReadKey", 4, "RegistryReadKey"},
    {"RWK", "msRegWriteKey", 4, "RegistryWriteKey"},
    {"RDK", "msRegDelKey", 2, "RegistryDelKey"},
    {"RDV", "msRegDelVal", 3, "RegistryDelVal"},
    {"RGX", "msRegEx", 6, "RegEx"},
    {"SMT", "msSendMail", 7, "SMTPSendMail"},
    {"RET", "msGetMail", 4, "RetrievePOP3"},
    {"SDW", "ShutDownWindows", 1, "ShutDownWindows"},
    {"HTT", "msGetWebPage", 5, "HTTPRequest"},
    {"ICO", "msChangeIcon", 1, ""},
    {"PRO", "msProcessExists", 2, "ProcessExists"},
    {"WPE", "msWaitProcExists", 1, "WaitProcessExists"},
    {"WPT", "msWaitProcTerminated", 1, "WaitProcessTerminated"},
    {"ASS", "msAssigned", 1, "Assigned"},
    {"SHO", "msShowDialog", 1, "Show"},
    {"RPL", "msReplaceString", 4, ""},
    {"STR", "msReplaceString", 4, "StringReplace"},
    {"MNU", "msSelectMenu", 3, ""},
    {"SEL", "msSelectMenu", 3, "SelectMenu"},
    {"TBR", "msToolbar", 3, ""},
    {"TOO", "msToolbar", 3, "Toolbar"},
    {"GCT", "msGetControlText", 4, "GetControlText"},
    {"SCT", "msSetControlText", 4, "SetControlText"},
    {"SCP", "msScreenCapture", 5, "ScreenCapture"},
    {"BLO", "msBlockInput", 1, "BlockInput"},
    {"CDG", "CloseDialog", 1, "CloseDialog"},
    {"GWH", "msGetWindowHandle", 2, "GetWindowHandle"},
    {"CPB", "msCompareBitmaps", 3, "CompareBitmaps"},
    {"FIP", "msFindImgPos", 7, "FindImagePos"},
    {"WSI", "msWaitScreenImage", 1, "WaitScreenImage"},
    {"GSR", "msGetScreenRes", 2, "GetScreenRes"},
    {"TNC", "msTelnetConnect", 3, "TelnetConnect"},
    {"TNQ", "msTelnetClose", 1, "TelnetClose"},
    {"TNS", "msTelnetSend", 2, "TelnetSend"},
    {"TNW", "msTelnetWaitFor", 4, "TelnetWaitFor"},
    {"BAS", "msBase64", 3, "Base64"},
    {"SDF", "SetDialogObjectFont", 6, "SetDialogObjectFont"},
    {"SDC", "SetDialogObjectColor", 3, "SetDialogObjectColor"},
    {"SDV", "SetDialogObjectVisible", 3, "SetDialogObjectVisible"},
    {"DSF", "SetDialogObjectFocus", 2, "SetDialogObjectFocus"},
    {"GDP", "GetDialogObjectProperty", 4, "GetDialogProperty"},
    {"SDP", "SetDialogObjectProperty", 4, "SetDialogProperty"},
    {"RGB", "msRGB", 4, ""},
    {"DBC", "msDBConnect", 2, "DBConnect"},
    {"DBX", "msDBClose", 1, "DBClose"},
    {"DBQ", "msDBQuery", 5, "DBQuery"},
    {"DBE", "msDBExec", 3, "DBExec"},
    {"XLC", "msXlCreate", 3, "xlCreate"},
    {"XLO", "msXLOpen", 3, "xlOpen"},
    {"XGC", "msXLGetCell", 5, "xlGetCell"},
    {"XSC", "msXLSetCell", 6, "xlSetCell"},
    {"XLS", "msXLSave", 2, "xlSave"},
    {"XLQ", "msXLQuit", 1, "xlQuit"},
    {"XAS", "msXLAddSheet", 2, "xlAddSheet"},
    {"XDS", "msXLDelSheet", 2, "xlDelSheet"},
    {"XDR", "msXLDelRow", 3, "xlDelRow"},
    {"XDC", "msXLDelCol", 3, "xlDelCol"},
    {"XLR", "msXLRun", 2, "xlRun"},
    {"XSD", "msXLGetSheetDims", 4, "xlGetSheetDims"},
    {"ATI", "AddTrayIcon", 3, "AddTrayIcon"},
    {"DTI", "DelTrayIcon", 1, "DelTrayIcon"},
    {"GDA", "GetDialogResults", 2, "GetDialogAction"},
    {"SOW", "ConsoleWrite", 1, "SOWrite"},
    {"SOL", "ConsoleWriteLn", 1, "SOWriteLn"},
    {"EFN", "msExtractFileName", 2, "ExtractFileName"},
    {"EFP", "msExtractFilePath", 2, "ExtractFilePath"},
    {"EFE", "msExtractFileExt", 2, "ExtractFileExt"},
    {"ISC", "IsConnectedToInternet", 1, "IsConnectedToInternet"},
    {"UPP", "msUpperCase", 2, "UpperCase"},
    {"LOW", "msLowerCase", 2, "LowerCase"},
    {"TRI", "msTrim", 2, "Trim"},
    {"LTR", "msLTrim", 2, "LTrim"},
    {"RTR", "msRTrim", 2, "RTrim"},
    {"GWN", "msGetWindowNames", 3, "GetWindowNames"},
    {"KIL", "msKillProcess", 1, "KillProcess"},
};

namespace {

// Upper case of one character, with a fast path for ASCII.
inline char16_t UpperChar(char16_t c) {
    // ASCII letters move down by 32, so 'a' (0x61) becomes 'A' (0x41), and other ASCII characters
    // pass through unchanged. Characters at 0x80 and above take Qt's one-character Unicode upper
    // case.
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    return QChar(c).toUpper().unicode();
}

}  // namespace

// Unpacks the characters lowest bits first and stops at the first zero field, so a code built from
// shorter text gives that shorter text back. For example, the code of "GET" yields 'G' from bits
// 0–15, 'E' from bits 16–31 and 'T' from bits 32–47.
QString CodeToString(CmdCode code) {
    QString out;
    // shift takes the values 0, 16 and 32, so at most three characters are read.
    for (int shift = 0; shift < 48; shift += 16) {
        const char16_t ch = char16_t((code >> shift) & 0xFFFF);
        if (ch == 0) break;
        out += QChar(ch);
    }
    return out;
}

// Reads at most three characters and upper-cases each one, so "get", "Get" and "GETDATE" all give
// the code of "GET". An empty view gives 0.
CmdCode CodeFromString(QStringView text) {
    CmdCode code = 0;
    const char16_t* s = text.utf16();
    // Each character is widened to CmdCode before the shift, so the third character can land in
    // bits 32–47. Text shorter than three leaves the upper fields zero, and CodeToString reads a
    // zero field as the end.
    for (qsizetype i = 0; i < std::min<qsizetype>(3, text.size()); ++i)
        code |= CmdCode(UpperChar(s[i])) << (16 * i);
    return code;
}

std::optional<TFuncCodes> FuncCodeOf(CmdCode code) {
    // The index is built on the first call, under C++ static initialization, from every row of
    // CommandTable. emplace does not overwrite, so if two rows shared a code, the first row would
    // win.
    static const std::unordered_map<CmdCode, TFuncCodes> index = [] {
        std::unordered_map<CmdCode, TFuncCodes> map;
        for (int i = 0; i < kFuncCodeCount; ++i)
            map.emplace(CodeFromString(QString::fromLatin1(CommandTable[i].code)),
                        static_cast<TFuncCodes>(i));
        return map;
    }();
    const auto it = index.find(code);
    // Codes that have no row give no value. Examples are the bare prefixes "GET" and "IFF", which
    // stay bare when no rule refines them.
    if (it == index.end()) return std::nullopt;
    return it->second;
}

// Skips every code unit up to 32, so spaces, tabs, line breaks and other control characters all
// go. A line made only of such characters gives an empty view.
QStringView StripLeadingWhite(QStringView line) {
    qsizetype i = 0;
    while (i < line.size() && line[i].unicode() <= 32)
        ++i;
    return line.mid(i);
}

// Takes the first three characters of an already stripped line, upper-cased; a line shorter than
// three gives a shorter code.
CmdCode LinePrefix(QStringView stripped) {
    return CodeFromString(stripped.left(3));
}

// The command name is the text before the first '>', so "Send>abc" gives "Send". Without a '>',
// the whole line counts as the name, parameters included.
QStringView CommandName(QStringView stripped) {
    const qsizetype gt = stripped.indexOf(u'>');
    return gt < 0 ? stripped : stripped.left(gt);
}

// Parameters follow the first '>', or else the first space; with neither, the whole line comes
// back. For example, "Wait>500" and "Wait 500" both give "500", while "CapsOn" gives "CapsOn".
QStringView ParameterText(QStringView stripped) {
    qsizetype gt = stripped.indexOf(u'>');
    if (gt >= 0) return stripped.mid(gt + 1);
    const qsizetype space = stripped.indexOf(u' ');
    return space < 0 ? stripped : stripped.mid(space + 1);
}

// Case-insensitive prefix test against a name that is already upper case. Each name character must
// equal the upper-cased text character at the same place, so "GetDate>x" passes for "GETDATE", and
// text shorter than the name fails. An empty name passes any text.
bool StartsWithUpper(QStringView text, const char* upperName) {
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; upperName[i]; ++i) {
        if (i >= n || UpperChar(s[i]) != char16_t(upperName[i])) return false;
    }
    return true;
}

namespace {

// How a rule row decides: the line starts with the name, the command name before '>' equals the
// name exactly, or the row applies to any line with its prefix.
enum class Test { StartsWith, NameIs, Always };

// One refinement row: for a line under prefix, a passing test replaces the code found so far with
// code.
struct RefineRule {
    CmdCode prefix;
    Test test;
    const char* name;  // upper case; unused for Always
    CmdCode code;
};

// Packs both three-letter strings with MakeCode so that kRules can be constexpr. The rows'
// prefixes are compared with the code the caller passes in, so MakeCode's packing has to agree
// with CodeFromString's for a row to be found.
#define R(p, t, n, c) \
    { MakeCode(p), Test::t, n, MakeCode(c) }

// Rows in order per prefix: every passing test replaces the code, so later, longer names win.
constexpr RefineRule kRules[] = {
    R("SET", StartsWith, "SETENVVAR", "SEV"),
    R("SET", StartsWith, "SETCHECKBOX", "SBX"),
    R("SET", StartsWith, "SETCONTROLTEXT", "SCT"),
    R("SET", StartsWith, "SETDIALOGOBJECTFONT", "SDF"),
    R("SET", StartsWith, "SETDIALOGOBJECTCOLOR", "SDC"),
    R("SET", StartsWith, "SETDIALOGOBJECTFOCUS", "DSF"),
    R("SET", StartsWith, "SETDIALOGOBJECTVISIBLE", "SDV"),
    R("SET", StartsWith, "SETDIALOGPROPERTY", "SDP"),
    R("WAI", NameIs, "WAIT", "WAI"),
    R("WAI", NameIs, "WAITWINDOWOPEN", "WWO"),
    R("WAI", NameIs, "WAITWINDOWCLOSED", "WWC"),
    R("WAI", NameIs, "WAITCURSORCHANGED", "WCC"),
    R("WAI", NameIs, "WAITPIXELCOLOR", "WPC"),
    R("WAI", NameIs, "WAITRECTCHANGED", "WRC"),
    R("WAI", NameIs, "WAITREADY", "WRD"),
    R("WAI", NameIs, "WAITKEYDOWN", "WKD"),
    R("WAI", NameIs, "WAITWINDOWCHANGED", "WWX"),
    R("WAI", StartsWith, "WAITCLIPBOARD", "WCB"),
    R("WAI", StartsWith, "WAITSCREENIMAGE", "WSI"),
    R("WAI", StartsWith, "WAITSCREENTEXT", "WST"),
    R("WAI", StartsWith, "WAITPROCESSEXISTS", "WPE"),
    R("WAI", StartsWith, "WAITPROCESSTERMINATED", "WPT"),
    R("IFF", NameIs, "IFFILEEXISTS", "IFE"),
    R("IFF", NameIs, "IFFILECHANGED", "IFC"),
    R("CAP", StartsWith, "CAPSON", "CAP"),
    R("CAP", StartsWith, "CAPSOFF", "COF"),
    R("SCR", StartsWith, "SCROLLON", "SON"),
    R("SCR", StartsWith, "SCROLLOFF", "SOF"),
    R("SCR", StartsWith, "SCREENCAP", "SCP"),
    R("NUM", StartsWith, "NUMON", "NON"),
    R("NUM", StartsWith, "NUMOFF", "NOF"),
    R("GET", StartsWith, "GETDATE", "GDT"),
    R("GET", StartsWith, "GETTIME", "GTM"),
    R("GET", StartsWith, "GETCLIPBOARD", "GCB"),
    R("GET", StartsWith, "GETWINDOWPOS", "GWP"),
    R("GET", StartsWith, "GETACTIVEWINDOW", "GAW"),
    R("GET", StartsWith, "GETCURSORPOS", "GCP"),
    R("GET", StartsWith, "GETENVVAR", "GEV"),
    R("GET", StartsWith, "GETRECTCHECKSUM", "GRC"),
    R("GET", StartsWith, "GETPIXELCOLOR", "GPC"),
    R("GET", StartsWith, "GETCHECKBOX", "CBX"),
    R("GET", StartsWith, "GETFILELIST", "GFL"),
    R("GET", StartsWith, "GETWINDOWTEXT", "GWT"),
    R("GET", StartsWith, "GETDIALOGACTION", "GDA"),
    R("GET", StartsWith, "GETCONTROLTEXT", "GCT"),
    R("GET", StartsWith, "GETWINDOWHANDLE", "GWH"),
    R("GET", StartsWith, "GETCARETPOS", "GTP"),
    R("GET", StartsWith, "GETWINDOWPROCESS", "GPW"),
    R("GET", StartsWith, "GETTREENODE", "GTN"),
    R("GET", StartsWith, "GETLISTITEM", "GLI"),
    R("GET", StartsWith, "GETSCREENRES", "GSR"),
    R("GET", StartsWith, "GETTEXTATPOINT", "GTA"),
    R("GET", StartsWith, "GETTEXTINRECT", "GTI"),
    R("GET", StartsWith, "GETWINDOWTEXTEX", "GWE"),
    R("GET", StartsWith, "GETWINDOWLIST", "GWL"),
    R("GET", StartsWith, "GETWINDOWSIZE", "GWS"),
    R("GET", StartsWith, "GETTEXTRESET", "GTR"),
    R("GET", StartsWith, "GETFOCUSEDOBJECT", "GFO"),
    R("GET", StartsWith, "GETDIALOGPROPERTY", "GDP"),
    R("GET", StartsWith, "GETWINDOWNAMES", "GWN"),
    R("MOU", StartsWith, "MOUSEMOVEREL", "MMR"),
    R("MOU", StartsWith, "MOUSEOVER", "MVR"),
    R("MES", StartsWith, "MESSAGE", "MSG"),
    R("MES", StartsWith, "MESSAGEMODAL", "MDL"),
    R("FTP", StartsWith, "FTPGETFILE", "FGF"),
    R("FTP", StartsWith, "FTPPUTFILE", "FPF"),
    R("FTP", StartsWith, "FTPGETDIRLIST", "FGD"),
    R("FTP", StartsWith, "FTPDELFILE", "FDF"),
    R("FTP", StartsWith, "FTPRENAMEFILE", "FRF"),
    R("FTP", StartsWith, "FTPREMOVEDIR", "FRD"),
    R("FTP", StartsWith, "FTPMAKEDIR", "FMD"),
    R("FIL", StartsWith, "FILESIZE", "FSZ"),
    R("FIL", StartsWith, "FILEDATE", "FDT"),
    R("FIL", StartsWith, "FILETIME", "FTM"),
    R("REA", StartsWith, "READLN", "RLN"),
    R("REA", StartsWith, "READFILE", "RFL"),
    R("WRI", Always, "", "WLN"),
    R("DDE", StartsWith, "DDEREQUEST", "DRQ"),
    R("DDE", StartsWith, "DDEPOKE", "DPK"),
    R("DAY", StartsWith, "DAYOFWEEK", "DOW"),
    R("MOV", StartsWith, "MOVEWINDOW", "MVW"),
    R("CLO", StartsWith, "CLOSEWINDOW", "CLO"),
    R("CLO", StartsWith, "CLOSEDIALOG", "CDG"),
    R("RES", StartsWith, "RESIZEWINDOW", "RSW"),
    R("RES", StartsWith, "RESETDIALOGACTION", "RDA"),
    R("REG", StartsWith, "REGISTRYREADKEY", "RRK"),
    R("REG", StartsWith, "REGISTRYWRITEKEY", "RWK"),
    R("REG", StartsWith, "REGISTRYDELKEY", "RDK"),
    R("REG", StartsWith, "REGISTRYDELVAL", "RDV"),
    R("REG", StartsWith, "REGEX", "RGX"),
    R("SHU", Always, "", "SDW"),
    R("LIB", StartsWith, "LIBFUNC", "LIB"),
    R("LIB", StartsWith, "LIBLOAD", "LLD"),
    R("LIB", StartsWith, "LIBFREE", "LFR"),
    R("LIB", StartsWith, "LIBFUNCW", "LIW"),
    R("COM", Always, "", "CPB"),
    R("FIN", StartsWith, "FINDIMAGEPOS", "FIP"),
    R("TEL", StartsWith, "TELNETCONNECT", "TNC"),
    R("TEL", StartsWith, "TELNETSEND", "TNS"),
    R("TEL", StartsWith, "TELNETWAITFOR", "TNW"),
    R("TEL", StartsWith, "TELNETCLOSE", "TNQ"),
    R("DBC", StartsWith, "DBCLOSE", "DBX"),
    R("XLG", Always, "", "XGC"),
    R("XLG", StartsWith, "XLGETSHEETDIMS", "XSD"),
    R("XLS", StartsWith, "XLSETCELL", "XSC"),
    R("XLA", Always, "", "XAS"),
    R("XLD", StartsWith, "XLDELSHEET", "XDS"),
    R("XLD", StartsWith, "XLDELROW", "XDR"),
    R("XLD", StartsWith, "XLDELCOL", "XDC"),
    R("ADD", StartsWith, "ADDDIALOGHANDLER", "ADH"),
    R("ADD", StartsWith, "ADDTRAYICON", "ATI"),
    R("ADD", StartsWith, "ADDTRAYHANDLER", "ATH"),
    R("DEL", StartsWith, "DELTRAYICON", "DTI"),
    R("SOW", StartsWith, "SOWRITELN", "SOL"),
    R("LAB", StartsWith, "LABELTOVAR", "L2V"),
    R("ARR", StartsWith, "ARRAYCOUNT", "ARC"),
    R("ARR", StartsWith, "ARRAYSORT", "ARS"),
    R("EXT", StartsWith, "EXTRACTFILEEXT", "EFE"),
    R("EXT", StartsWith, "EXTRACTFILENAME", "EFN"),
    R("EXT", StartsWith, "EXTRACTFILEPATH", "EFP"),
};
#undef R

// Exact, case-insensitive equality: the lengths must be equal and every character must match. For
// example, "WaitReady" equals "WAITREADY", but "WaitReadyX" does not.
bool NameIsUpper(QStringView name, const char* upperName) {
    const qsizetype len = qsizetype(std::char_traits<char>::length(upperName));
    return name.size() == len && StartsWithUpper(name, upperName);
}

// Prefixes that have rules, sorted, each with its range of rules.
struct PrefixRange {
    CmdCode prefix;
    // A half-open range [begin, end) of kRules rows with this prefix, kept in table order.
    int begin, end;
};

// Groups kRules once, on first use, into runs of equal prefix, then sorts the runs by code value
// for binary search. Only consecutive rows are grouped, so the rows of one prefix must stay
// together in kRules; a prefix split in two would give two ranges, and lower_bound would find just
// one of them.
const std::vector<PrefixRange>& RulePrefixes() {
    static const std::vector<PrefixRange> ranges = [] {
        std::vector<PrefixRange> out;
        const int count = int(std::size(kRules));
        // Example: the eight SET rows at the top form the range [0, 8), and the fourteen WAI rows
        // after them form [8, 22).
        for (int i = 0; i < count;) {
            int j = i;
            while (j < count && kRules[j].prefix == kRules[i].prefix)
                ++j;
            out.push_back({kRules[i].prefix, i, j});
            i = j;
        }
        // The sort changes only the order of the ranges; their begin and end still index kRules in
        // table order, so rule order within a prefix is kept.
        std::sort(out.begin(), out.end(),
                  [](const PrefixRange& a, const PrefixRange& b) { return a.prefix < b.prefix; });
        return out;
    }();
    return ranges;
}

}  // namespace

// Turns a line's prefix into the code of its full command name. Every row of the prefix is tried
// in table order, and each pass overwrites the code, so the last passing row wins and a longer
// name placed after the shorter name it starts with takes over. Example: "MessageModal>hi" passes
// MESSAGE (MSG) and then MESSAGEMODAL (MDL), giving MDL; "LibFuncW>x" passes LIBFUNC and then
// LIBFUNCW, giving LIW.
CmdCode RefineCommandCode(CmdCode prefix, QStringView stripped) {
    const std::vector<PrefixRange>& ranges = RulePrefixes();
    // lower_bound finds the first range whose prefix is not below the given one; the equality
    // check that follows confirms it really is that prefix.
    const auto range =
        std::lower_bound(ranges.begin(), ranges.end(), prefix,
                         [](const PrefixRange& r, CmdCode p) { return r.prefix < p; });
    // A prefix without rows, such as PRE for "Press>a", comes back unchanged, and the table has a
    // row under that code.
    if (range == ranges.end() || range->prefix != prefix) return prefix;
    // If no row passes, the prefix itself is the result. Example: "Wait 500" has no '>', so no
    // NameIs row of WAI passes, no StartsWith row matches, and the code stays WAI.
    CmdCode code = prefix;
    for (int i = range->begin; i < range->end; ++i) {
        const RefineRule& rule = kRules[i];
        bool pass = false;
        switch (rule.test) {
            // An Always row passes for any line under its prefix, so any line starting with "Wri"
            // becomes WLN. Under XLG the Always row comes first, so XLGETSHEETDIMS can still
            // override it with XSD.
            case Test::Always:
                pass = true;
                break;
            case Test::StartsWith:
                pass = StartsWithUpper(stripped, rule.name);
                break;
            // Compares the whole command name, so "WaitWindowOpen>Notepad" fails the WAIT row on
            // length and passes only WAITWINDOWOPEN, giving WWO.
            case Test::NameIs:
                // A line without ">" has no command name to compare.
                pass = stripped.contains(u'>') && NameIsUpper(CommandName(stripped), rule.name);
                break;
        }
        // There is no early exit on a pass, because a later row of the same prefix may still
        // replace the code.
        if (pass) code = rule.code;
    }
    return code;
}
