// Costs of keyboard output and screen watching on the simulated desktop: the rectangle
// checksum over the whole 1024 x 768 screen (as a function and as the command, with its
// message processing), typing text, and screen captures to BMP and JPEG files.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <functional>

#include "bench/benchrun.h"
#include "components/screen/rectchecksum.h"
#include "components/sendkeys/sendkeys.h"
#include "platform/sim/simdesktop.h"

namespace {

// Runs the body inside a script run (typing stops outside one) on a desktop with a noisy
// screen and an edit window in front.
void InsideRun(benchrun::BenchBody body) {
    tl::sim::SimDesktop desktop;
    for (int y = 0; y < 768; y += 3)
        for (int x = 0; x < 1024; x += 5)
            desktop.setPixel({x, y}, (x * 7919 + y * 104729) & 0xFFFFFF);
    desktop.setForeground(desktop.addWindow({}, "Edit"));
    benchrun::InsideRun(desktop, std::move(body));
}

void BM_RectCheckSumFunction(benchmark::State& state) {
    QImage screen(1024, 768, QImage::Format_RGB32);
    screen.fill(Qt::white);
    for (auto _ : state)
        benchmark::DoNotOptimize(RectCheckSum(screen, 0, 0, 1023, 767));
    state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_RectCheckSumFunction)->Unit(benchmark::kMillisecond);

void BM_GetRectCheckSumCommand(benchmark::State& state) {
    InsideRun([&](CommandContext& e, tVarArray& vars) {
        const CommandHandler checksum = benchrun::Handler("msGetRectCheckSum");
        for (auto _ : state)
            checksum(e, QStringLiteral("0,0,1023,767,s"), vars);
    });
    state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_GetRectCheckSumCommand)->Unit(benchmark::kMillisecond);

void BM_SendJustText(benchmark::State& state) {
    const QString text = QString("The quick brown fox, 42 times! ").repeated(32);
    InsideRun([&](CommandContext& e, tVarArray&) {
        for (auto _ : state)
            SendJustText(e, text, 0, false);
    });
    state.SetItemsProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_SendJustText)->Unit(benchmark::kMicrosecond);

void BM_ScreenCapture(benchmark::State& state, const char* name) {
    QTemporaryDir dir;
    const QString params = QStringLiteral("0,0,1024,768,%1").arg(dir.filePath(name));
    InsideRun([&](CommandContext& e, tVarArray& vars) {
        const CommandHandler capture = benchrun::Handler("msScreenCapture");
        for (auto _ : state)
            capture(e, params, vars);
    });
}
BENCHMARK_CAPTURE(BM_ScreenCapture, bmp, "shot.bmp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScreenCapture, jpg, "shot.jpg")->Unit(benchmark::kMillisecond);

}  // namespace
