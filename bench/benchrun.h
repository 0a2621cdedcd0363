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

inline std::function<void(TfrmLoomScript&)>& Body() {
    static std::function<void(TfrmLoomScript&)> body;
    return body;
}

inline void RunBody(TfrmLoomScript& e, const QString&, tVarArray&) {
    Body()(e);
}

// Runs the body during a script run on the desktop, with every command family registered.
inline void InsideRun(tl::Desktop& desktop, std::function<void(TfrmLoomScript&)> body) {
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.scp");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("SOWrite>x\n");
    f.close();
    NullUiHost host;
    TfrmLoomScript engine(host, desktop, {QStringLiteral("bench")});
    RegisterAllCommands(engine);
    Body() = std::move(body);
    engine.handlers().add("ConsoleWrite", RunBody);
    engine.RunFile(path);
}

}  // namespace benchrun
