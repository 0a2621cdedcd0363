// RegEx at scale: every match of a pattern in a 1 MB text, replacement over it, the
// translation of a readable pattern, the CSV splitter, and process snapshots (the waits take
// one every millisecond).
#include <benchmark/benchmark.h>

#include "components/csv/csvsplit.h"
#include "components/easypattern/easypattern.h"
#include "components/regex/regex.h"
#include "platform/linuxprocesses.h"

namespace {

// About 1 MB of text with a date and a number in every line.
const QString& MegabyteText() {
    // Built once, on first call, by a lambda run straight away into a function-local static. Lines
    // are appended until the text reaches 1,048,576 characters, so the last line overshoots. Month
    // is 1 + i % 12 and day is 1 + i % 28, both zero-padded, so i = 13 gives 2024-02-14.
    static const QString text = [] {
        QString t;
        for (int i = 0; t.size() < 1024 * 1024; ++i)
            t += QStringLiteral("order %1 shipped on 2024-%2-%3 to customer number %4\r\n")
                     .arg(i)
                     .arg(1 + i % 12, 2, 10, QChar(u'0'))
                     .arg(1 + i % 28, 2, 10, QChar(u'0'))
                     .arg(i * 7919 % 100000);
        return t;
    }();
    return text;
}

void BM_RegexAllMatchesIn1MB(benchmark::State& state) {
    const QString pattern = QStringLiteral("(\\d{4})-(\\d\\d)-(\\d\\d)");
    qsizetype count = 0;
    for (auto _ : state) {
        QString error;
        // A null replacement means find only. A failed result is recorded as -1.
        const auto result = RegexFindAll(pattern, MegabyteText(), nullptr, error);
        count = result ? result->matches.size() : -1;
        benchmark::DoNotOptimize(count);
    }
    // Records the match count seen in the last iteration.
    state.counters["matches"] = double(count);
    // Characters times 2, since QString stores UTF-16 at two bytes per character.
    state.SetBytesProcessed(state.iterations() * MegabyteText().size() * 2);
}
BENCHMARK(BM_RegexAllMatchesIn1MB)->Unit(benchmark::kMillisecond);

void BM_RegexReplaceIn1MB(benchmark::State& state) {
    const QString pattern = QStringLiteral("(\\d{4})-(\\d\\d)-(\\d\\d)");
    const QString replacement = QStringLiteral("$3.$2.$1");
    for (auto _ : state) {
        QString error;
        // Passing the replacement's address makes the same call replace every match, reordering
        // the three captured groups.
        const auto result = RegexFindAll(pattern, MegabyteText(), &replacement, error);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * MegabyteText().size() * 2);
}
BENCHMARK(BM_RegexReplaceIn1MB)->Unit(benchmark::kMillisecond);

// A nine-character text, so fixed per-call costs such as pattern setup dominate over scanning.
void BM_RegexShortTextInALoop(benchmark::State& state) {
    const QString pattern = QStringLiteral("\\d+");
    const QString text = QStringLiteral("a1b22c333");
    for (auto _ : state) {
        QString error;
        benchmark::DoNotOptimize(RegexFindAll(pattern, text, nullptr, error));
    }
}
BENCHMARK(BM_RegexShortTextInALoop);

void BM_EasyPatternTranslate(benchmark::State& state) {
    const QString pattern = QStringLiteral(
        "[capture (3 digits) as 'area' '-' 4 digits or letter or digit or space]"
        " literal. [mustBeginWith ('$') 1 or more digits optional period 2 digits]");
    // A new TEasyPattern each iteration, so its construction is timed along with Translate.
    for (auto _ : state)
        benchmark::DoNotOptimize(TEasyPattern().Translate(pattern));
}
BENCHMARK(BM_EasyPatternTranslate);

void BM_CsvSplitLine(benchmark::State& state) {
    // Covers the splitter's harder cases in one line: a quoted field with a comma, doubled quotes
    // inside quotes, and an empty field.
    const QString line =
        QStringLiteral("42,\"Smith, Ann\",Boston,\"said \"\"hi\"\"\",,2024-03-15,19.99,yes");
    for (auto _ : state)
        benchmark::DoNotOptimize(SplitCsvLine(line));
}
BENCHMARK(BM_CsvSplitLine);

void BM_ProcessSnapshot(benchmark::State& state) {
    // One LinuxProcesses object is kept across iterations, and each list() call is timed. The
    // counter records how many processes the last call returned.
    tl::LinuxProcesses processes;
    qsizetype count = 0;
    for (auto _ : state) {
        count = processes.list().size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["processes"] = double(count);
}
BENCHMARK(BM_ProcessSnapshot)->Unit(benchmark::kMicrosecond);

}  // namespace
