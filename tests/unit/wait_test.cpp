// The shared parts of the Wait... commands: how a time limit is read, and the polling loop.
#include <gtest/gtest.h>

#include "commands/wait.h"
#include "engine/numformat.h"
#include "tests/support/testengine.h"

namespace {

constexpr std::optional<qint64> kNone = std::nullopt;

TEST(TimeLimit, ReadingTheSeconds) {
    const struct {
        const char* text;
        SecondsText form;
        std::optional<qint64> ms;
    } cases[] = {
        // Empty, 0 or not a number: no limit.
        {"", SecondsText::Decimal, kNone},
        {"0", SecondsText::Decimal, kNone},
        {"0.0", SecondsText::Decimal, kNone},
        {"soon", SecondsText::Decimal, kNone},
        {"", SecondsText::Strict, kNone},
        {"x", SecondsText::Integer, kNone},
        // Seconds times 1000, truncated; under a millisecond or negative: passed at once.
        {"2.5", SecondsText::Decimal, 2500},
        {" 1.0019 ", SecondsText::Decimal, 1001},
        {"0.0004", SecondsText::Decimal, 0},
        {"-1", SecondsText::Decimal, -1000},
        {"1e3", SecondsText::Decimal, 1000000},
        {"1e30", SecondsText::Decimal, 1000000000000000},  // capped, no overflow
        {"-1e30", SecondsText::Decimal, -1000000000000000},
        // Whole seconds, strictly: sign and digits within 32 bits.
        {"+3", SecondsText::Strict, 3000},
        {"-2", SecondsText::Strict, -2000},
        {"2.5", SecondsText::Strict, kNone},
        {" 2", SecondsText::Strict, kNone},
        {"2147483647", SecondsText::Strict, 2147483647000},
        {"2147483648", SecondsText::Strict, kNone},
        // Whole seconds as parameters read integers.
        {"4", SecondsText::Integer, 4000},
        {"$10", SecondsText::Integer, 16000},
        {"2.5", SecondsText::Integer, kNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeLimitMs(QString::fromUtf8(c.text), c.form), c.ms)
            << '"' << c.text << "\" form " << int(c.form);
}

TEST(TimeLimit, DecimalSecondsUseTheLocaleSeparator) {
    const QChar saved = formatSettings().decimalSeparator;
    formatSettings().decimalSeparator = u',';
    EXPECT_EQ(TimeLimitMs(QStringLiteral("0,25"), SecondsText::Decimal), 250);
    EXPECT_EQ(TimeLimitMs(QStringLiteral("0.25"), SecondsText::Decimal), kNone);
    formatSettings().decimalSeparator = saved;
}

TEST(TimeLimit, FromAVariable) {
    TestEngine t;
    tVarArray vars = t.freshStore();
    CommandContext& e = t.engine.context();
    EXPECT_EQ(ReadTimeLimit(e, vars, "WW_TIMEOUT"), kNone);  // not set
    e.PutVariable(QStringLiteral("WW_TIMEOUT"), QStringLiteral("1.5"), vars);
    EXPECT_EQ(ReadTimeLimit(e, vars, "WW_TIMEOUT"), 1500);
}

// The loop runs inside a script run (outside one the stop flag is set): SOWrite's handler is
// replaced by the case's wait.
std::function<void(CommandContext&, tVarArray&)> g_body;

void RunBody(CommandContext& e, const QString&, tVarArray& vars) {
    g_body(e, vars);
}

TEST(WaitLoop, EndsOnTheConditionTheLimitOrTheStopFlag) {
    const struct {
        const char* name;
        std::optional<qint64> limitMs;
        bool processMessages;
        bool lookAfterLimit;
        int doneAt;  // the look on which the condition holds; 0: never
        int stopAt;  // the message pass on which the stop key is pressed; 0: never
        bool ended;  // what the loop returns
        const char* result;
        int looks;
        int messagePasses;
    } cases[] = {
        {"condition on the third look", kNone, true, false, 3, 0, true, "TRUE", 3, 2},
        {"condition at once", 5000, true, false, 1, 0, true, "TRUE", 1, 0},
        {"limit passed at the first look", 0, true, false, 0, 0, false, "FALSE", 1, 1},
        {"negative limit", -1000, true, false, 2, 0, false, "FALSE", 1, 1},
        {"one more look after the limit", 0, true, true, 2, 0, true, "FALSE", 2, 1},
        {"stop key", kNone, true, false, 0, 4, false, "TRUE", 4, 4},
        {"stop key, then no look after the limit", 0, true, true, 2, 1, false, "FALSE", 1, 1},
        {"no message processing", kNone, false, false, 5, 0, true, "TRUE", 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestEngine t;
        int looks = 0, passes = 0;
        bool waiting = false, ended = false;
        QString result;
        t.host.onProcessEvents = [&] {
            if (waiting && ++passes == c.stopAt) t.engine.StopScript();
        };
        g_body = [&](CommandContext& e, tVarArray& vars) {
            WaitOptions options;
            options.resultVariable = QStringLiteral("R");
            options.limitMs = c.limitMs;
            options.processMessages = c.processMessages;
            options.lookAfterLimit = c.lookAfterLimit;
            waiting = true;
            ended = WaitUntil(e, vars, options, [&] { return ++looks == c.doneAt; });
            waiting = false;
            result = e.ResolveParam(QStringLiteral("%R%"), vars);
        };
        t.engine.handlers().add("ConsoleWrite", RunBody);
        t.run(QStringLiteral("SOWrite>x"));
        EXPECT_EQ(ended, c.ended);
        EXPECT_EQ(result, QString::fromUtf8(c.result));
        EXPECT_EQ(looks, c.looks);
        EXPECT_EQ(passes, c.messagePasses);
    }
}

}  // namespace
