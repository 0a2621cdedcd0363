// Standard output of console programs: SOWrite and SOWriteLn.
#include "commands/commands.h"
#include "engine/loomscript.h"

namespace {

void ConsoleWrite(TfrmLoomScript& e, const QString& params, tVarArray& vars) {
    e.ui().writeOutput(e.ResolveParam(params, vars));
}

void ConsoleWriteLn(TfrmLoomScript& e, const QString& params, tVarArray& vars) {
    e.ui().writeOutput(e.ResolveParam(params, vars) + u'\n');
}

constexpr HandlerEntry kConsoleHandlers[] = {
    {"ConsoleWrite", ConsoleWrite},
    {"ConsoleWriteLn", ConsoleWriteLn},
};

void Register(TfrmLoomScript& engine) { engine.handlers().add(kConsoleHandlers); }

}  // namespace

TASKLOOM_COMMAND_FAMILY(console, Register);
