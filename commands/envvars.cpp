// The process environment: GetEnvVar and SetEnvVar. Programs a script starts afterwards
// inherit what SetEnvVar sets, since it changes this process's own environment.
#include <QProcessEnvironment>

#include "commands/commands.h"
#include "commands/params.h"
#include "engine/commandcontext.h"

namespace {

// The longest value GetEnvVar gives.
constexpr int kMaxEnvValue = 254;

// Exact name first; scripts written for systems whose names ignore case still find theirs.
QString EnvValue(const QString& name) {
    if (name.isEmpty() || name.contains(u'=')) return {};
    if (qEnvironmentVariableIsSet(name.toLocal8Bit().constData()))
        return qEnvironmentVariable(name.toLocal8Bit().constData());
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys())
        if (key.compare(name, Qt::CaseInsensitive) == 0) return env.value(key);
    return {};
}

void msGetEnvVar(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 2);
    e.PutVariable(f[1], EnvValue(e.ResolveParam(f[0], vars)).left(kMaxEnvValue), vars);
}

void msPutEnvVar(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 2);
    const QString name = e.ResolveParam(f[0], vars);
    const QString value = e.ResolveParam(f[1], vars);
    // Names the system cannot hold are refused silently, as the command reports nothing.
    if (name.isEmpty() || name.contains(u'=') || name.contains(QChar(0))) return;
    qputenv(name.toLocal8Bit().constData(), value.toLocal8Bit());
}

constexpr HandlerEntry kEnvHandlers[] = {
    {"msGetEnvVar", msGetEnvVar},
    {"msPutEnvVar", msPutEnvVar},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kEnvHandlers);
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(envvars, Register);
