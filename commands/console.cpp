// Standard output of console programs: SOWrite and SOWriteLn.
#include "commands/commands.h"
#include "engine/commandcontext.h"

namespace {

// Resolves the whole parameter text, variables included, and hands it to the UI host exactly as it
// is, with no line break added.
void ConsoleWrite(CommandContext& e, const QString& params, tVarArray& vars) {
    e.ui().writeOutput(e.ResolveParam(params, vars));
}

void ConsoleWriteLn(CommandContext& e, const QString& params, tVarArray& vars) {
    // Same text as ConsoleWrite, followed by a single LF rather than CR LF.
    e.ui().writeOutput(e.ResolveParam(params, vars) + u'\n');
}

constexpr HandlerEntry kConsoleHandlers[] = {
    {"ConsoleWrite", ConsoleWrite},
    {"ConsoleWriteLn", ConsoleWriteLn},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kConsoleHandlers);
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(console, Register);
