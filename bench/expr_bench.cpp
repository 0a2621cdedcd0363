// Parse and evaluate typical conditions and values the engine hands to the expression evaluator.
#include <benchmark/benchmark.h>

#include "engine/prexpr.h"

namespace {

// Times parsing and evaluating, in one call, a condition that mixes arithmetic, a comparison, AND
// and a function call. The result comes back through the out parameter, and both it and the return
// value go through DoNotOptimize so the call cannot be dropped.
void BM_ExprConditionBool(benchmark::State& state) {
    const QString text = QStringLiteral("(12+30)*2 > 10 AND LENGTH(\"abc\") = 3");
    for (auto _ : state) {
        bool result = false;
        benchmark::DoNotOptimize(EvaluateExpressionBool(text, 1, true, result));
        benchmark::DoNotOptimize(result);
    }
    // One item per iteration, so the items rate reads as expressions evaluated per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExprConditionBool);

void BM_ExprArithmeticText(benchmark::State& state) {
    const QString text = QStringLiteral("(1.5 + 2) * 3 - 7 DIV 2");
    for (auto _ : state) {
        QString result;
        benchmark::DoNotOptimize(EvaluateExpressionText(text, 1, true, result));
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExprArithmeticText);

// Nests calls three deep, POS inside a comparison inside IF, with UPPER in the chosen branch, so
// function dispatch dominates rather than arithmetic.
void BM_ExprConditionalText(benchmark::State& state) {
    const QString text =
        QStringLiteral("IF(POS(\"lo\", \"hello world\") > 0, UPPER(\"found\"), \"none\")");
    for (auto _ : state) {
        QString result;
        benchmark::DoNotOptimize(EvaluateExpressionText(text, 1, true, result));
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExprConditionalText);

}  // namespace
