// The registry store: a value written (lock, reread check, rewrite, flush, rename), a value read
// from an unchanged file, and a settings file parsed; and the cipher's throughput.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "engine/vovadir.h"
#include "platform/regstore.h"

namespace {

using namespace tl::reg;

// A settings key of typical size: 60 text values.
void Fill(RegStore& store) {
    // Builds the key path Software\Veldane\TLoom12 and gives it 60 string values, Setting0 to
    // Setting59, so every benchmark below works on a key of the same size.
    store.update(Root::CurrentUser, [](RegKey& tree) {
        RegKey& key = tree.ensure({"Software", "Veldane", "TLoom12"});
        for (int i = 0; i < 60; ++i)
            key.setValue(QStringLiteral("Setting%1").arg(i), RegValue::String("value"));
        return true;
    });
}

// Each pass writes Counter as a new number (1, 2, 3, ...), so no write repeats the content already
// stored. The key already holds Fill's 60 values, so every write goes through the whole write path
// on a full-sized key.
void BM_RegWriteValue(benchmark::State& state) {
    QTemporaryDir dir;
    RegStore store(dir.path());
    Fill(store);
    int i = 0;
    for (auto _ : state)
        store.writeValue(Root::CurrentUser, "Software\\Veldane\\TLoom12", "Counter",
                         RegValue::DWord(quint32(++i)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegWriteValue)->Unit(benchmark::kMicrosecond);

// Reads Setting59, the last value Fill wrote. Nothing writes between reads, so each pass reads
// from an unchanged file.
void BM_RegReadValue(benchmark::State& state) {
    QTemporaryDir dir;
    RegStore store(dir.path());
    Fill(store);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            store.readValue(Root::CurrentUser, "Software\\Veldane\\TLoom12", "Setting59"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegReadValue)->Unit(benchmark::kMicrosecond);

void BM_RegParseSettingsFile(benchmark::State& state) {
    // The tree is built in memory without a store. It is turned into text once, before the loop,
    // so only ParseRegText is timed. Bytes processed are passes times text size: for example, 100
    // passes over a 5,000-byte text report 500,000 bytes.
    RegKey tree{"HKEY_CURRENT_USER", {}, {}};
    RegKey& key = tree.ensure({"Software", "Veldane", "TLoom12"});
    for (int i = 0; i < 60; ++i)
        key.setValue(QStringLiteral("Setting%1").arg(i), RegValue::String("C:\\some\\value"));
    const QByteArray text = WriteRegText(Root::CurrentUser, tree, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseRegText(text, Root::CurrentUser));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_RegParseSettingsFile)->Unit(benchmark::kMicrosecond);

void BM_CipherStrength2(benchmark::State& state) {
    QByteArray data(64 * 1024, 'x');
    // A new cipher object is set up on each pass, so setting strength and key counts in the time.
    // CryptText works on the same buffer every pass, so each pass starts from the previous pass's
    // output.
    for (auto _ : state) {
        TVOVadir c;
        c.strength = 2;
        c.key = "QXJpassword";
        c.CryptText(data);
        // Keeps the write into the buffer from being optimized away.
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_CipherStrength2)->Unit(benchmark::kMicrosecond);

}  // namespace
