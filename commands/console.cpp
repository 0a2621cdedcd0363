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

}  // namespace

void RegisterConsoleCommands(HandlerRegistry& registry) {
    registry.add(kConsoleHandlers);
}
