/*
 * Fills the engine's handler registry by passing it to RegisterConsoleCommands.
 */
#include "commands/commands.h"
#include "engine/loomscript.h"

void RegisterAllCommands(TfrmLoomScript& engine) {
    HandlerRegistry& registry = engine.handlers();
    RegisterConsoleCommands(registry);
}
