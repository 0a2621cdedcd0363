// Numbered variables (arrays): CSVFileToArray, ArrayCount, ArraySort and ArrayDim.
#include <QCollator>
#include <QLocale>
#include <algorithm>

#include "commands/commands.h"
#include "commands/params.h"
#include "components/csv/csvsplit.h"
#include "engine/commandcontext.h"
#include "engine/numformat.h"
#include "engine/textcodec.h"

namespace {

// ArrayDim creates at most this many elements; more would exhaust memory, not make an array.
constexpr int kMaxDimSize = 1'000'000;

// An array walk: the base name and the index pattern, whose every letter n stands for the index.
struct ArrayWalk {
    QString base;
    QString pattern = QStringLiteral("_n");

    QString element(int index) const {
        QString suffix = pattern;
        return base + suffix.replace(u'n', QString::number(index));
    }
};

// A variable exists when its resolution differs from its own name. A bare name is read as a
// name only when VAREXPLICIT is "0"; otherwise the %name% form is used, so arrays are found
// in every mode.
bool ElementValue(CommandContext& e, const QString& name, tVarArray& vars, QString& value) {
    if (e.ResolveParam(QStringLiteral("VAREXPLICIT"), vars) != u'0') {
        const QString percent = u'%' + name + u'%';
        value = e.ResolveParam(percent, vars);
        return value != percent;
    }
    value = e.ResolveParam(name, vars);
    return value != name;
}

// The existing elements from index 0 on; the walk ends at the first missing element with an
// index above 0, so an array may start at 0 or at 1.
QStringList CollectElements(CommandContext& e, const ArrayWalk& walk, tVarArray& vars,
                            int& firstIndex) {
    QStringList values;
    firstIndex = -1;
    for (int index = 0;; ++index) {
        QString value;
        if (ElementValue(e, walk.element(index), vars, value)) {
            if (firstIndex < 0) firstIndex = index;
            values << value;
        } else if (index > 0) {
            break;
        }
    }
    return values;
}

// Reads array name and optional pattern from CSV-style fields; false (reported) when the
// pattern cannot number elements.
bool ReadWalk(CommandContext& e, const QStringList& fields, int patternField, const char* command,
              tVarArray& vars, ArrayWalk& walk) {
    walk.base = e.ResolveParam(fields[0], vars);
    // The name of an ArrayDim array holds "<array>": it names itself, not another array.
    if (walk.base == QLatin1String("<array>")) walk.base = fields[0];
    if (fields.size() > patternField) {
        const QString pattern = e.ResolveParam(fields[patternField], vars);
        if (!pattern.isEmpty()) walk.pattern = pattern;
    }
    // Without an n every index names the same variable and the walk would never end.
    if (walk.pattern.contains(u'n')) return true;
    e.PerformError(QStringLiteral("The index pattern of %1 must contain the letter n: %2")
                       .arg(QLatin1String(command), walk.pattern),
                   vars);
    return false;
}

void msCSVFileToArray(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 2);
    const QString& name = f[1];
    QStringList lines;
    if (ReadTextLines(ScriptPath(e.ResolveParam(f[0], vars)), lines) != ReadTextResult::Ok) {
        e.PutVariable(name, QStringLiteral("##NOFILE##"), vars);
        return;
    }
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QString line = name + u'_' + QString::number(k + 1) + u'_';
        const QStringList fields = SplitCsvLine(lines[k]);
        for (qsizetype j = 0; j < fields.size(); ++j)
            e.PutVariable(line + QString::number(j), fields[j], vars);
        e.PutVariable(line + QStringLiteral("count"), QString::number(fields.size()), vars);
        if ((k & 1023) == 1023) {  // a large file keeps the stop key working
            e.ProcessMessagesIfDue();
            if (e.stopFlag()) return;
        }
    }
    e.PutVariable(name + QStringLiteral("_count"), QString::number(lines.size()), vars);
}

void msArrayCount(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList fields = SplitCsvLine(params);
    if (fields.size() < 2) {
        e.PerformError(QStringLiteral("Missing parameters in ArrayCount"), vars);
        return;
    }
    ArrayWalk walk;
    if (!ReadWalk(e, fields, 2, "ArrayCount", vars, walk)) return;
    int first = 0;
    const QStringList values = CollectElements(e, walk, vars, first);
    e.PutVariable(fields[1], QString::number(values.size()), vars);
}

// The user's locale orders the elements. The C locale has no order of its own beyond code
// points (which put "~" after the letters and "@" between digits and letters); there the
// common order of the English locale is used, with punctuation and symbols first, then digits,
// then letters.
QLocale SortLocale() {
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates)
                                           : locale;
}

void msArraySort(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList fields = SplitCsvLine(params);
    if (fields.isEmpty()) {
        e.PerformError(QStringLiteral("Missing parameters in ArraySort"), vars);
        return;
    }
    ArrayWalk walk;
    if (!ReadWalk(e, fields, 1, "ArraySort", vars, walk)) return;
    int first = 0;
    QStringList values = CollectElements(e, walk, vars, first);
    QCollator collator(SortLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(values.begin(), values.end(), [&collator](const QString& a, const QString& b) {
        return collator.compare(a, b) < 0;
    });
    for (qsizetype i = 0; i < values.size(); ++i)
        e.PutVariable(walk.element(first + int(i)), values[i], vars);
}

// ArrayDim>name,size: name holds "<array>" and name_1 to name_size are created empty, in the
// current scope, marked as array elements.
void msArrayDim(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 2);
    const QString name = f[0];
    const int size = MyStrToInt(e.ResolveParam(f[1], vars));
    if (size > kMaxDimSize) {
        e.PerformError(
            QStringLiteral("ArrayDim size %1 is too large (at most %2)").arg(size).arg(kMaxDimSize),
            vars);
        return;
    }
    e.CreateLocalVars(name, vars, QStringLiteral("<array>"), 1);
    for (int i = 1; i <= size; ++i)
        e.CreateLocalVars(name + u'_' + QString::number(i), vars, QString(), 1);
}

constexpr HandlerEntry kArrayHandlers[] = {
    {"msCSVFileToArray", msCSVFileToArray},
    {"msArrayCount", msArrayCount},
    {"msArraySort", msArraySort},
    {"msArrayDim", msArrayDim},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kArrayHandlers);
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(arrays, Register);
