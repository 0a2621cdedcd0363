// The command library. Each command family (one source file) registers itself with
// TASKLOOM_COMMAND_FAMILY; RegisterAllCommands calls every family's registrar, which adds the
// family's handler table and installs the engine hooks the family provides.
#pragma once

class TfrmLoomScript;
struct FamilySetup;

using FamilyRegistrar = void (*)(FamilySetup& setup);

// Records a family; used through the macro below at namespace scope of the family's file.
bool AddCommandFamily(const char* name, FamilyRegistrar registrar);

#define TASKLOOM_COMMAND_FAMILY(name, registrar) \
    [[maybe_unused]] static const bool kCommandFamily_##name = AddCommandFamily(#name, registrar)

// Registers every family's handlers with the engine, in family-name order.
void RegisterAllCommands(TfrmLoomScript& engine);
// Registers one family by name; false when there is none of that name.
bool RegisterCommandFamily(TfrmLoomScript& engine, const char* name);
