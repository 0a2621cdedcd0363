// The scheduler's tick over a library of 1,000 macros (without triggers, and with 100 file or
// folder triggers), and loading a library of 10,000 records.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "commands/commands.h"
#include "engine/loomscript.h"
#include "engine/nulluihost.h"
#include "manager/clock.h"
#include "manager/macrolist.h"
#include "manager/scheduler.h"
#include "platform/sim/simdesktop.h"

namespace {

// A record as the properties dialog writes it: a daily schedule at a time that is not now.
QString Record(int i, const QString& trigger) {
    // Starts from the default line for the macro and overrides fields. The hour is i % 24 and the
    // minute is i % 60, so i = 61 gives 13:01. Every third record gets a repeat of 15, the rest 0.
    TSchedFields f = ParseSchedFields(
        DefaultMacroLine(QStringLiteral("Macro%1").arg(i), QStringLiteral("{GROUP}")));
    f.days = QStringLiteral("23456");
    f.nextHour = f.startHour = QStringLiteral("%1").arg(i % 24, 2, 10, QLatin1Char('0'));
    f.nextMinute = f.startMinute = QStringLiteral("%1").arg(i % 60, 2, 10, QLatin1Char('0'));
    f.repeat = QString::number(i % 3 == 0 ? 15 : 0);
    f.logFile = QStringLiteral("/home/user/logs/macro%1.log").arg(i);
    f.lastRun = QStringLiteral("03/02/26");
    f.trigger = trigger;
    f.quickLaunch = QStringLiteral("Y");
    return FormatSchedFields(f);
}

// A scheduler over 1,000 records on a fixed clock. The first `triggers` records carry a trigger on
// the watched folder; the rest have an empty trigger.
struct Tick {
    explicit Tick(int triggers) : engine(ui, desktop, {QStringLiteral("bench")}) {
        RegisterAllCommands(engine);
        desktop.setInputLogging(false);
        QDir(dir.path()).mkpath(QStringLiteral("watched"));
        // Creates the empty files f0 to f19, so the f1 target exists and the "none" target does
        // not.
        for (int i = 0; i < 20; ++i)
            QFile(dir.filePath(QStringLiteral("watched/f%1").arg(i))).open(QIODevice::WriteOnly);
        for (int i = 0; i < 1000; ++i) {
            QString trigger;
            if (i < triggers) {
                const QString target = dir.filePath(QStringLiteral("watched"));
                // Cycles through four code/target pairs by i % 4, each joined with U+00A4: file
                // f1, the folder under two codes, and a missing file. With 100 triggers each pair
                // occurs 25 times.
                switch (i % 4) {
                    case 0:
                        trigger = QStringLiteral("10\u00A4") + target + QStringLiteral("/f1");
                        break;
                    case 1:
                        trigger = QStringLiteral("20\u00A4") + target;
                        break;
                    case 2:
                        trigger = QStringLiteral("22\u00A4") + target;
                        break;
                    default:
                        trigger = QStringLiteral("11\u00A4") + target + QStringLiteral("/none");
                        break;
                }
            }
            macros.lines().append(Record(i, trigger));
        }
        scheduler.setClock(&clock);
        scheduler.setDataFolder(dir.path());
        scheduler.setDryRun(true);
    }
    QTemporaryDir dir;
    NullUiHost ui;
    tl::sim::SimDesktop desktop;
    TfrmLoomScript engine;
    ManagerHost host;
    MacroList macros;
    TestClock clock{QDateTime(QDate(2026, 3, 1), QTime(12, 0, 30))};  // a Sunday: nothing due
    // Declared after macros, engine and host, which it takes, so they are constructed before it
    // and destroyed after it.
    MacroScheduler scheduler{macros, engine, host};
};

void BM_TickThousandMacros(benchmark::State& state) {
    Tick t(int(state.range(0)));
    t.scheduler.Tick();  // trigger states settle
    for (auto _ : state) {
        t.scheduler.Tick();
        // Each timed iteration is one tick plus the handling of whatever requests that tick
        // queued.
        t.scheduler.RunPendingRequests();
    }
    // range(0) is 0 or 100, as registered below, so the label names the case.
    state.SetLabel(state.range(0) ? "100 with file or folder triggers" : "no triggers");
}
BENCHMARK(BM_TickThousandMacros)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_LoadTenThousandRecords(benchmark::State& state) {
    QTemporaryDir dir;
    MacroList list;
    for (int i = 0; i < 10000; ++i)
        list.lines().append(Record(i, QString()));
    const QString path = dir.filePath(QStringLiteral("macros12.dat"));
    // If the save fails, the benchmark is marked as errored and its timing loop does not run.
    if (!list.save(path)) state.SkipWithError("cannot write the library");
    for (auto _ : state) {
        // A fresh list each iteration, so every load starts from empty.
        MacroList loaded;
        loaded.load(path);
        benchmark::DoNotOptimize(loaded.count());
    }
}
BENCHMARK(BM_LoadTenThousandRecords)->Unit(benchmark::kMillisecond);

}  // namespace
