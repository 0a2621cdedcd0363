// Wait: a pause in seconds that keeps the event loop alive and ends early on a stop request;
// and the time limits and polling loop of the other Wait... commands.
#include "commands/wait.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "commands/commands.h"
#include "commands/strictint.h"
#include "engine/commandcontext.h"
#include "engine/numformat.h"

std::optional<qint64> TimeLimitMs(const QString& text, SecondsText form) {
    long double seconds = 0;
    switch (form) {
        case SecondsText::Decimal:
            if (!TextToFloat(text, seconds, formatSettings().decimalSeparator)) return std::nullopt;
            break;
        case SecondsText::Strict:
            if (const std::optional<qint64> whole = StrictInt(text)) seconds = *whole;
            break;
        case SecondsText::Integer:
            seconds = MyStrToInt(text);
            break;
    }
    if (seconds == 0) return std::nullopt;
    constexpr long double kMax = 1e15L;  // about 30,000 years: no overflow, no practical limit
    return qint64(std::clamp<long double>(std::trunc(seconds * 1000), -kMax, kMax));
}

std::optional<qint64> ReadTimeLimit(CommandContext& e, tVarArray& vars, const char* variable) {
    const QString reference = u'%' + QLatin1String(variable) + u'%';
    return TimeLimitMs(e.ResolveParam(reference, vars), SecondsText::Decimal);
}

namespace {

// Longest sleep of a pass that waits for the desktop to change: waits wake at once when it
// changes, and otherwise keep the event loop, timers and the stop key served at this rate.
constexpr int kChangeSliceMs = 20;

void Sleep(CommandContext& e, const WaitOptions& options, std::uint64_t seen, qint64 elapsed) {
    switch (options.pace) {
        case WaitPace::OneMs:
            QThread::msleep(1);
            break;
        case WaitPace::DesktopChange: {
            const qint64 left = options.limitMs ? *options.limitMs - elapsed : kChangeSliceMs;
            e.desktop().windows().waitForChange(seen,
                                                int(std::clamp<qint64>(left, 1, kChangeSliceMs)));
            break;
        }
        case WaitPace::QuarterSecond:
            // Short steps keep the stop key prompt.
            for (int slept = 0; slept < 250 && !e.stopFlag(); slept += 10)
                QThread::msleep(10);
            break;
    }
}

}  // namespace

bool WaitUntil(CommandContext& e, tVarArray& vars, const WaitOptions& options,
               const std::function<bool()>& done) {
    const bool result = !options.resultVariable.isEmpty();
    if (result) e.PutVariable(options.resultVariable, QStringLiteral("TRUE"), vars);
    tl::IWindows& windows = e.desktop().windows();
    QElapsedTimer clock;
    clock.start();
    while (!e.stopFlag()) {
        // Read before the look, so a change during it cuts the next sleep short.
        const std::uint64_t seen =
            options.pace == WaitPace::DesktopChange ? windows.changeCounter() : 0;
        if (done()) return true;
        if (options.processMessages) e.ProcessMessages();
        if (options.limitMs && clock.elapsed() >= *options.limitMs) {
            if (result) e.PutVariable(options.resultVariable, QStringLiteral("FALSE"), vars);
            return options.lookAfterLimit && !e.stopFlag() && done();
        }
        Sleep(e, options, seen, clock.elapsed());
    }
    return false;
}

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
