// Costs of the window search on the simulated desktop: the exact lookup, a full walk that
// finds nothing, the handle of a deep child and the tree listing, over desktops of 200 and
// 2,000 top-level windows with two children each.
#include <benchmark/benchmark.h>

#include <functional>

#include "bench/benchrun.h"
#include "components/windowsearch/windowsearch.h"
#include "platform/sim/simdesktop.h"

namespace {

// Runs the body inside a script run (searches stop outside one), on a desktop of n windows.
void InsideRun(int n, benchrun::BenchBody body) {
    tl::sim::SimDesktop desktop;
    for (int i = 0; i < n; ++i) {
        const tl::WindowId w =
            desktop.addWindow(QStringLiteral("Document %1 - Editor").arg(i), "Editor");
        desktop.addWindow({}, "Toolbar", w);
        desktop.addWindow(QStringLiteral("Status %1").arg(i), "Status", w);
    }
    benchrun::InsideRun(desktop, std::move(body));
}

void BM_MatchExact(benchmark::State& state) {
    InsideRun(int(state.range(0)), [&](CommandContext& e, tVarArray&) {
        QString matched;
        for (auto _ : state)
            benchmark::DoNotOptimize(MatchWindowTitle(e, "Document 0 - Editor", {}, matched));
    });
}
BENCHMARK(BM_MatchExact)->Arg(200)->Arg(2000);

void BM_MatchContainsMiss(benchmark::State& state) {
    InsideRun(int(state.range(0)), [&](CommandContext& e, tVarArray&) {
        QString matched;
        for (auto _ : state)
            benchmark::DoNotOptimize(MatchWindowTitle(e, "no such window*", {}, matched));
    });
}
BENCHMARK(BM_MatchContainsMiss)->Arg(200)->Arg(2000);

void BM_HandleOfDeepChild(benchmark::State& state) {
    InsideRun(int(state.range(0)), [&](CommandContext& e, tVarArray&) {
        for (auto _ : state)
            benchmark::DoNotOptimize(HandleFromTitle(e, "Status 0", 1));
    });
}
BENCHMARK(BM_HandleOfDeepChild)->Arg(200)->Arg(2000);

void BM_ListWindowTree(benchmark::State& state) {
    InsideRun(int(state.range(0)), [&](CommandContext& e, tVarArray&) {
        for (auto _ : state)
            benchmark::DoNotOptimize(ListWindowTree(e));
    });
}
BENCHMARK(BM_ListWindowTree)->Arg(200)->Arg(2000);

}  // namespace
