// Runs benchmark code inside a script run, where commands behave as in a script (typing and
// searches stop outside one): a one-line script whose line calls the body.
#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "commands/commands.h"
#include "engine/loomscript.h"
#include "engine/nulluihost.h"
#include "platform/desktop.h"

namespace benchrun {

// The body sees the command context and the variable store of the run.
using BenchBody = std::function<void(CommandContext& e, tVarArray& vars)>;

inline BenchBody& Body() {
    static BenchBody body;
    return body;
}

inline TfrmLoomScript*& Engine() {
    static TfrmLoomScript* engine = nullptr;
    return engine;
}

// A handler registered with the engine the body runs in.
inline CommandHandler Handler(const char* name) {
    return Engine()->handlers().find(QLatin1String(name));
}

inline void RunBody(CommandContext& e, const QString&, tVarArray& vars) {
    Body()(e, vars);
}

// Writes a script file into the folder; returns its path.
inline QString WriteScript(const QTemporaryDir& dir, const char* name, const char* text) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) < 0) qFatal("cannot write %s", name);
    return path;
}

// Runs the body during a script run on the desktop, with every command family registered.
inline void InsideRun(tl::Desktop& desktop, BenchBody body) {
    QTemporaryDir dir;
    const QString path = WriteScript(dir, "bench.scp", "SOWrite>x\n");
    NullUiHost host;
    TfrmLoomScript engine(host, desktop, {QStringLiteral("bench")});
    RegisterAllCommands(engine);
    Body() = std::move(body);
    Engine() = &engine;
    engine.handlers().add("ConsoleWrite", RunBody);
    engine.RunFile(path);
    Engine() = nullptr;
}

}  // namespace benchrun
