// Wait: a pause in seconds that keeps the event loop alive and ends early on a stop request.
#include <cmath>

#include "commands/commands.h"
#include "engine/commandcontext.h"
#include "engine/numformat.h"

namespace {

void msDoWait(CommandContext& e, const QString& params, tVarArray& vars) {
    const QString text = e.ResolveParam(params, vars);
    long double seconds = 0;
    if (!TextToFloat(text, seconds, QChar(u'.'))) {
        e.PerformError(QStringLiteral("'%1' is not a valid floating point value").arg(text), vars);
        return;
    }
    // Rounded half to even, milliseconds; a wait beyond the int range is capped.
    const long double ms = std::nearbyint(seconds * 1000);
    e.MSWait(ms <= 0 ? 0 : ms >= 2147483647.0L ? 2147483647 : static_cast<int>(ms));
}

constexpr HandlerEntry kWaitHandlers[] = {
    {"msDoWait", msDoWait},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kWaitHandlers);
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(wait, Register);
