// INI-file commands: ReadIniFile and EditIniFile, on the INI engine of the platform layer.
#include <QFileInfo>

#include "commands/commands.h"
#include "commands/params.h"
#include "engine/commandcontext.h"
#include "platform/inifile.h"

namespace {

struct IniTarget {
    QString file, section, key;
};

// Resolves file, section and key; reports the command's error and gives false when one is
// empty or the file does not exist.
bool ResolveIniTarget(CommandContext& e, const QStringList& f, tVarArray& vars, const char* command,
                      IniTarget& t) {
    t.file = ScriptPath(e.ResolveParam(f[0], vars));
    t.section = e.ResolveParam(f[1], vars);
    t.key = e.ResolveParam(f[2], vars);
    const QString name = QLatin1String(command);
    if (t.file.isEmpty() || t.section.isEmpty() || t.key.isEmpty()) {
        e.PerformError(QStringLiteral("Error in ") + name + QStringLiteral(" command."), vars);
        return false;
    }
    if (!QFileInfo(t.file).isFile()) {
        e.PerformError(QStringLiteral("Ini file in ") + name + QStringLiteral(" does not exist."),
                       vars);
        return false;
    }
    return true;
}

void ReadIniFile(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 4);
    IniTarget t;
    if (!ResolveIniTarget(e, f, vars, "ReadIniFile", t)) return;
    e.PutVariable(f[3], tl::ReadIniString(t.file, t.section, t.key), vars);
}

void WriteIniFile(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 4);
    IniTarget t;
    if (!ResolveIniTarget(e, f, vars, "EditIniFile", t)) return;
    // A failed write is silent; the file keeps its old content.
    tl::WriteIniString(t.file, t.section, t.key, e.ResolveParam(f[3], vars));
}

constexpr HandlerEntry kIniHandlers[] = {
    {"ReadIniFile", ReadIniFile},
    {"WriteIniFile", WriteIniFile},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kIniHandlers);
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(inifiles, Register);
