// The line model and the command vocabulary: cutting a line into command name and parameter
// text, reducing the name to a three-character command code, and the table of the codes that
// have handlers.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

// A command code: up to three upper-case UTF-16 units packed into one integer, so that codes
// compare and hash without allocating.
using CmdCode = std::uint64_t;

constexpr CmdCode MakeCode(char16_t a, char16_t b = 0, char16_t c = 0) {
    return CmdCode(a) | (CmdCode(b) << 16) | (CmdCode(c) << 32);
}
constexpr CmdCode MakeCode(const char (&s)[4]) {
    return MakeCode(char16_t(s[0]), char16_t(s[1]), char16_t(s[2]));
}
QString CodeToString(CmdCode code);
CmdCode CodeFromString(QStringView text);

// The codes that have a command handler, in command-table order.
enum TFuncCodes : int {
    fcPRE,
    fcREL,
    fcSET,
    fcSEN,
    fcRUN,
    fcWAI,
    fcCHA,
    fcWWO,
    fcWWC,
    fcWWX,
    fcMVW,
    fcRSW,
    fcMOU,
    fcMMR,
    fcCAP,
    fcCOF,
    fcLDB,
    fcRDB,
    fcMDB,
    fcLCL,
    fcRCL,
    fcMCL,
    fcLUP,
    fcLDO,
    fcRUP,
    fcRDO,
    fcMUP,
    fcMDO,
    fcEDI,
    fcEXE,
    fcMAC,
    fcWKD,
    fcWCC,
    fcWPC,
    fcWRC,
    fcWRD,
    fcGRC,
    fcCOP,
    fcMOV,
    fcREN,
    fcAPP,
    fcDEL,
    fcMSG,
    fcMDL,
    fcGTP,
    fcGPW,
    fcSON,
    fcSOF,
    fcNON,
    fcNOF,
    fcLET,
    fcCON,
    fcINP,
    fcCRE,
    fcADD,
    fcSUB,
    fcREA,
    fcGDT,
    fcGTM,
    fcGCB,
    fcGWP,
    fcGWS,
    fcGAW,
    fcGAC,
    fcGFL,
    fcSEP,
    fcARC,
    fcARS,
    fcARR,
    fcPUT,
    fcWCB,
    fcMID,
    fcPOS,
    fcFIN,
    fcGWL,
    fcGTA,
    fcGPT,
    fcGTI,
    fcGWE,
    fcWST,
    fcGWT,
    fcGFO,
    fcGHL,
    fcYEA,
    fcDAY,
    fcDOW,
    fcMON,
    fcHOU,
    fcMIN,
    fcSEC,
    fcCLO,
    fcFGF,
    fcFPF,
    fcFGD,
    fcFDF,
    fcFRD,
    fcFMD,
    fcFRF,
    fcPLA,
    fcCOU,
    fcFSZ,
    fcFDT,
    fcFTM,
    fcLEN,
    fcASK,
    fcGCP,
    fcPUS,
    fcMVR,
    fcCBX,
    fcSBX,
    fcRLN,
    fcRFL,
    fcCSV,
    fcLIB,
    fcLIW,
    fcLLD,
    fcLFR,
    fcCRY,
    fcCRX,
    fcGTN,
    fcGLI,
    fcWLN,
    fcDRQ,
    fcDPK,
    fcGEV,
    fcSEV,
    fcRAN,
    fcTIM,
    fcDAT,
    fcGPC,
    fcASC,
    fcWIN,
    fcRRK,
    fcRWK,
    fcRDK,
    fcRDV,
    fcRGX,
    fcSMT,
    fcRET,
    fcSDW,
    fcHTT,
    fcICO,
    fcPRO,
    fcWPE,
    fcWPT,
    fcASS,
    fcSHO,
    fcRPL,
    fcSTR,
    fcMNU,
    fcSEL,
    fcTBR,
    fcTOO,
    fcGCT,
    fcSCT,
    fcSCP,
    fcBLO,
    fcCDG,
    fcGWH,
    fcCPB,
    fcFIP,
    fcWSI,
    fcGSR,
    fcTNC,
    fcTNQ,
    fcTNS,
    fcTNW,
    fcBAS,
    fcSDF,
    fcSDC,
    fcSDV,
    fcDSF,
    fcGDP,
    fcSDP,
    fcRGB,
    fcDBC,
    fcDBX,
    fcDBQ,
    fcDBE,
    fcXLC,
    fcXLO,
    fcXGC,
    fcXSC,
    fcXLS,
    fcXLQ,
    fcXAS,
    fcXDS,
    fcXDR,
    fcXDC,
    fcXLR,
    fcXSD,
    fcATI,
    fcDTI,
    fcGDA,
    fcSOW,
    fcSOL,
    fcEFN,
    fcEFP,
    fcEFE,
    fcISC,
    fcUPP,
    fcLOW,
    fcTRI,
    fcLTR,
    fcRTR,
    fcGWN,
    fcKIL,
};
constexpr int kFuncCodeCount = fcKIL + 1;

struct CommandTableEntry {
    const char* code;
    const char* handler;  // handler name, looked up case-insensitively
    int minParams;
    const char* longNames;  // comma-separated command names the editor lists; may be empty
};
extern const CommandTableEntry CommandTable[kFuncCodeCount];

// The TFuncCodes value of a code, or nothing when the code has no handler.
std::optional<TFuncCodes> FuncCodeOf(CmdCode code);

// A line without its leading white space (every character up to and including the space).
QStringView StripLeadingWhite(QStringView line);
// The first three characters of a stripped line, upper-cased.
CmdCode LinePrefix(QStringView stripped);
// Command name: the text before the first ">"; the whole line when it has none.
QStringView CommandName(QStringView stripped);
// Parameter text: everything after the first ">"; without ">", everything after the first
// space, or the whole line when it has no space.
QStringView ParameterText(QStringView stripped);

// Narrows a prefix down to its command code by the refinement table (stripped line).
CmdCode RefineCommandCode(CmdCode prefix, QStringView stripped);

// Upper-cased comparison of the start of a line with an ASCII upper-case name.
bool StartsWithUpper(QStringView text, const char* upperName);
