// Engine-internal helpers shared by the engine's sources.
#pragma once

#include "engine/variables.h"

class CommandContext;
class TfrmLoomScript;

// The interpreter behind a context: for the commands the engine provides itself.
TfrmLoomScript& EngineOf(CommandContext& context);

// Positions of the variables the engine reads by position in level 0.
constexpr int kLineNumPos = 0;
constexpr int kVarExplicitPos = 1;
constexpr int kIgnoreSpacesPos = 2;
constexpr int kLocalVarsPos = 3;

// The variable of level 0 at a fixed position, or nullptr when level 0 has none there.
inline const QString* FixedValue(const tVarArray& vars, int position) {
    if (vars.empty() || int(vars[0].variables.size()) <= position) return nullptr;
    return &vars[0].variables[std::size_t(position)].value;
}

// Holds a setting of level 0 (by position) at a value for the lifetime of the guard; nothing
// happens when level 0 has no variable at that position.
class FixedSettingHold {
public:
    FixedSettingHold(tVarArray& vars, int position, const QString& value, bool active = true);
    ~FixedSettingHold();
    FixedSettingHold(const FixedSettingHold&) = delete;
    FixedSettingHold& operator=(const FixedSettingHold&) = delete;

private:
    tVarArray& vars_;
    int position_;
    QString saved_;
    bool held_ = false;
};

// Takes a stop request made with RequestStopAsync: true once for each request.
bool TakeStopRequest();
// A stop request is waiting for the next message processing.
bool StopRequestPending();
