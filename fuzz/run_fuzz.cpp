// Whole runs of arbitrary scripts on the simulated desktop, each bounded by a line budget so
// that loops end: no input may crash, hang or leak. Only command families without effects
// outside the process are registered, and scripts that would write files are skipped: a
// fuzzer must never touch the machine it runs on.
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "commands/commands.h"
#include "engine/commandtable.h"
#include "engine/loomscript.h"
#include "engine/nulluihost.h"
#include "engine/textcodec.h"
#include "platform/sim/simdesktop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    static NullUiHost host;
    static tl::sim::SimDesktop desktop;
    static TfrmLoomScript* engine = [] {
        auto* e = new TfrmLoomScript(host, desktop, {QStringLiteral("fuzz")});
        RegisterCommandFamily(*e, "console");
        e->setProgramDir(dir.path());
        return e;
    }();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& line : SplitLines(DecodeText(bytes))) {
        // ExportData writes files; a nested Macro could run a script that does.
        const CmdCode prefix = LinePrefix(StripLeadingWhite(line));
        if (prefix == MakeCode("EXP") || prefix == MakeCode("MAC")) return 0;
    }
    const QString path = dir.filePath(QStringLiteral("fuzz.scp"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(bytes);
    file.close();
    engine->lineBudget = 2000;
    engine->RunFile(path);
    return 0;
}
