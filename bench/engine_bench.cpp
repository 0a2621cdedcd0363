// Script loading and line recognition: the cost every run and every line pays.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QFile>
#include <QTemporaryDir>

#include "commands/commands.h"
#include "engine/commandtable.h"
#include "engine/loomscript.h"
#include "engine/nulluihost.h"
#include "engine/textcodec.h"
#include "platform/sim/simdesktop.h"

namespace {

// A script of typical lines: commands, comments, indented blocks.
QByteArray MakeScript(int lines) {
    static const char* const kLines[] = {
        "Let>counter=counter+1\r\n",
        "  // a comment explaining the next step\r\n",
        "WaitWindowOpen>Untitled - Notepad*\r\n",
        "  Send>Hello world, this is a line of text\r\n",
        "If>counter<100,again\r\n",
        "Label>again\r\n",
        "GetWindowText>Untitled - Notepad,text\r\n",
        "\r\n",
    };
    QByteArray out;
    out.reserve(lines * 32);
    for (int i = 0; i < lines; ++i)
        out += kLines[i % 8];
    return out;
}

void BM_LoadScript200k(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("big.scp");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(MakeScript(200000));
    f.close();
    for (auto _ : state) {
        QStringList lines;
        ReadTextLines(path, lines);
        benchmark::DoNotOptimize(lines.size());
    }
}
BENCHMARK(BM_LoadScript200k)->Unit(benchmark::kMillisecond);

void BM_RecognizeLine(benchmark::State& state, const char* text) {
    const QString line = QString::fromLatin1(text);
    for (auto _ : state) {
        const QStringView stripped = StripLeadingWhite(line);
        const CmdCode code = RefineCommandCode(LinePrefix(stripped), stripped);
        benchmark::DoNotOptimize(FuncCodeOf(code));
    }
}
BENCHMARK_CAPTURE(BM_RecognizeLine, unknown, "NoSuchCommand>1,2");
BENCHMARK_CAPTURE(BM_RecognizeLine, comment, "  // a comment line");
BENCHMARK_CAPTURE(BM_RecognizeLine, get_refined, "GetWindowTextEx>title,var");

// DispatchLine on a line that does nothing: the per-line overhead of the dispatcher.
void BM_DispatchLine(benchmark::State& state, const char* text) {
    NullUiHost host;
    tl::sim::SimDesktop desktop;
    TfrmLoomScript engine(host, desktop, {QStringLiteral("bench")});
    RegisterAllCommands(engine);
    tVarArray vars;
    vars.emplace_back();
    engine.PutVariable("_LINE_NUM", "0", vars);
    engine.DoVarAssigns(vars, false, "bench.scp", "0");
    tImportsArray imports;
    int lineCell = 0, goCell = 0, mode = 0;
    QStringList watch;
    RunState run(vars, imports, lineCell, goCell, watch, mode);
    run.lines << QString::fromLatin1(text);
    run.logLevel = QStringLiteral("0");
    const LineInfo line = MakeLineInfo(run.lines[0]);
    for (auto _ : state) {
        run.pos = 1;
        engine.DispatchLine(line, run);
    }
}
BENCHMARK_CAPTURE(BM_DispatchLine, unknown, "NoSuchCommand>1,2");
BENCHMARK_CAPTURE(BM_DispatchLine, comment, "// a comment line");

// Bytes of the heap in use, large blocks (mapped apart) included.
double HeapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

// N variables in level 0: what they cost in memory (counter MB, measured once while they are
// created) and what a lookup by name costs among them (the timing; logarithmic in N).
void BM_VariableLookup(benchmark::State& state) {
    const int count = int(state.range(0));
    NullUiHost host;
    tl::sim::SimDesktop desktop;
    TfrmLoomScript engine(host, desktop, {QStringLiteral("bench")});
    tVarArray vars;
    vars.emplace_back();
    engine.DoVarAssigns(vars, false, "bench.scp", "0");
    const double before = HeapBytes();
    for (int i = 0; i < count; ++i)
        engine.PutVariable(QStringLiteral("var%1").arg(i), QStringLiteral("value %1").arg(i), vars);
    const double used = HeapBytes() - before;
    const QString probe = QStringLiteral("%var%1%").arg(count / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.ResolveParam(probe, vars));
    state.counters["MB"] = used / 1e6;
}
BENCHMARK(BM_VariableLookup)->Arg(1000)->Arg(100000);

}  // namespace
