// What the Wait... commands share: reading a time limit, and the loop that polls a condition
// while the message queue, the stop key and the time limit are served.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "engine/variables.h"

class CommandContext;

// How a time limit in seconds is written.
enum class SecondsText {
    Decimal,  // fractions allowed, with the locale's decimal separator
    Strict,   // a sign and digits only, within 32 bits
    Integer,  // a whole number as parameters read them ("$" for hex; anything invalid 0)
};

// A time limit in milliseconds (the seconds times 1000, truncated), or none when the text is
// empty, 0 or not a number. A negative limit, or one under a millisecond, has passed at the
// first look.
std::optional<qint64> TimeLimitMs(const QString& text, SecondsText form);

// The time limit that a system variable (WW_TIMEOUT, WFP_TIMEOUT) holds in decimal seconds.
std::optional<qint64> ReadTimeLimit(CommandContext& e, tVarArray& vars, const char* variable);

// How a wait sleeps between two looks.
enum class WaitPace {
    OneMs,          // 1 ms
    DesktopChange,  // until the window tree changes, at most 20 ms
    QuarterSecond,  // 250 ms, in short steps that end early on the stop flag
};

struct WaitOptions {
    // "TRUE" when the wait begins, "FALSE" when the time limit passes; empty: none.
    QString resultVariable;
    std::optional<qint64> limitMs;
    WaitPace pace = WaitPace::OneMs;
    bool processMessages = true;
    // One more look once the time is up; the result stays "FALSE" even when it succeeds.
    bool lookAfterLimit = false;
};

// Looks until done() is true, the stop flag is set or the time limit passes; each pass: the
// stop flag, done(), the message queue, the time limit, then the pace's sleep. True when
// done() ended the wait.
bool WaitUntil(CommandContext& e, tVarArray& vars, const WaitOptions& options,
               const std::function<bool()>& done);
