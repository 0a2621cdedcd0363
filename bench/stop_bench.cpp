// From a stop request to the end of the run: the request comes from another thread (as a
// signal or the stop key would), while the script runs a tight loop or waits.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bench/benchrun.h"
#include "commands/commands.h"
#include "engine/loomscript.h"
#include "engine/nulluihost.h"
#include "platform/sim/simdesktop.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each pass starts a thread that sleeps 20 ms, records the time and requests a stop, while the
// script runs on this thread. The latency is the end of the run minus that recorded time.
// Steady-clock counts are taken as nanoseconds, so dividing by 1e6 gives milliseconds.
void BM_StopLatency(benchmark::State& state, const char* script) {
    QTemporaryDir dir;
    const QString path = benchrun::WriteScript(dir, "stop.scp", script);
    NullUiHost host;
    tl::sim::SimDesktop desktop;
    TfrmLoomScript engine(host, desktop, {QStringLiteral("bench")});
    RegisterAllCommands(engine);
    double worstMs = 0;
    for (auto _ : state) {
        // Written on the stopper thread and read here after the run.
        std::atomic<long long> requested{0};
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            requested = Clock::now().time_since_epoch().count();
            TfrmLoomScript::RequestStopAsync();
        });
        engine.RunFile(path);
        const auto ended = Clock::now().time_since_epoch().count();
        // Joining first ensures the stopper has recorded its time before it is read.
        stopper.join();
        const double ms = double(ended - requested.load()) / 1e6;
        worstMs = std::max(worstMs, ms);
        // Manual time is given in seconds: a 3 ms latency is reported as 0.003.
        state.SetIterationTime(ms / 1000.0);
    }
    // The largest latency among the passes, which the per-pass average would hide.
    state.counters["worst_ms"] = worstMs;
}
// Each script below runs far longer than 20 ms unless stopped: an endless loop, a long wait, and a
// wait for a title that no window has.
BENCHMARK_CAPTURE(BM_StopLatency, tight_loop, "Label>a\nGoto>a\n")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK_CAPTURE(BM_StopLatency, wait_60, "Wait>60\n")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK_CAPTURE(BM_StopLatency, wait_window_open,
                  "Let>WW_TIMEOUT=60\nWaitWindowOpen>Never there*\n")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

}  // namespace
