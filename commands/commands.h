// The command library: every command family registers its handlers here.
#pragma once

class HandlerRegistry;
class TfrmLoomScript;

// Registers every command family's handlers and installs the engine hooks they provide.
void RegisterAllCommands(TfrmLoomScript& engine);

// One registration function per family.
void RegisterConsoleCommands(HandlerRegistry& registry);
