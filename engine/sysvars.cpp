// The system variables every run starts with: settings at their defaults, folders, names,
// the run's own file and parameters.
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "engine/loomscript.h"
#include "engine/numformat.h"
#include "engine/random.h"
#include "engine/strutil.h"

void TfrmLoomScript::DoVarAssigns(tVarArray& vars, bool compiled, const QString& scriptFile,
                                  const QString& parameters) {
    // These three settings are each set to "0" before any of the Let calls below.
    for (const char* setting : {"VAREXPLICIT", "IGNORESPACES", "LOCALVARS"})
        PutVariable(QLatin1String(setting), QStringLiteral("0"), vars);

    // Each system variable goes through Let as a "NAME=value" text, the same shape a parameter
    // piece below takes.
    const auto let = [&](const char* name, const QString& value) {
        Let(QLatin1String(name) + u'=' + value, vars);
    };
    // The temp folder is trimmed of low white space and gets a trailing "/" unless it is empty:
    // "/tmp" becomes "/tmp/".
    QString temp = TrimLow(QDir::tempPath());
    if (!temp.isEmpty() && !temp.endsWith(u'/')) temp += u'/';
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to a Documents folder under home when no documents location is known.
    if (documents.isEmpty()) documents = QDir::homePath() + QStringLiteral("/Documents");
    const QString desktopDir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const FormatSettings& fmt = formatSettings();

    let("OS_VER", osVersion);
    let("OS_VER", osVersion);
    let("WIN_DIR", winDir);
    let("SYS_DIR", sysDir);
    let("TEMP_DIR", temp);
    let("USERDOCUMENTS_DIR", documents);
    let("DESKTOP_DIR", desktopDir);
    let("LF", QStringLiteral("\n"));
    let("CR", QStringLiteral("\r"));
    let("CRLF", QStringLiteral("\r\n"));
    let("TAB", QStringLiteral("\t"));
    let("SPACE", QStringLiteral(" "));
    let("NULLCHAR", QString(QChar(0)));
    let("USER_NAME", userName);
    let("COMPUTER_NAME", computerName);
    let("MSG_STAYONTOP", QStringLiteral("0"));
    let("SK_DELAY", QStringLiteral("0"));
    let("CF_OVERWRITE", QStringLiteral("0"));
    let("WF_TYPE", QStringLiteral("1"));
    let("GAW_TYPE", QStringLiteral("0"));
    let("MSG_HEIGHT", QStringLiteral("200"));
    let("MSG_WIDTH", QStringLiteral("273"));
    let("MSG_XPOS", QStringLiteral("CENTER"));
    let("MSG_YPOS", QStringLiteral("CENTER"));
    // RND_SEED receives the seed just taken from the clock.
    Randomize();
    let("RND_SEED", QString::number(RandSeed()));
    let("TLOOM_VER", QStringLiteral("12.0.9"));
    let("MACRO_PARMS", parameters);
    let("COMMAND_LINE", processArgs_.join(u' '));
    // A compiled run names the program itself as its script file, and SCRIPT_DIR is that file's
    // absolute folder.
    const QString file = compiled ? programPath_ : scriptFile;
    let("SCRIPT_FILE", file);
    let("SCRIPT_DIR", QFileInfo(file).absolutePath());
    let("DECIMAL_SEPARATOR", QString(fmt.decimalSeparator));
    let("THOUSAND_SEPARATOR", QString(fmt.thousandSeparator));

    // An empty parameter text or "0" defines no further variables.
    if (parameters.isEmpty() || parameters == QLatin1String("0")) return;
    // Pieces are the texts before each " /"; the text after the last one is the empty piece
    // the appended delimiter creates.
    const QString all = parameters + QStringLiteral(" /");
    qsizetype start = 0;
    // For example, "x=1 /y=2" becomes "x=1 /y=2 /": a cut at 3 gives "x=1", start moves to 5, a
    // cut at 8 gives "y=2", start moves to 10, and no further " /" ends the loop.
    for (qsizetype cut = all.indexOf(QLatin1String(" /")); cut >= 0;
         cut = all.indexOf(QLatin1String(" /"), start)) {
        Let(TrimLow(all.mid(start, cut - start)), vars);
        start = cut + 2;
    }
}
