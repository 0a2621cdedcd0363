// The engine's side of the debugger: stopping before lines, breakpoints, break-on-value
// entries and the watch list.
#include <QThread>
#include <algorithm>

#include "engine/engineinternal.h"
#include "engine/loomscript.h"
#include "engine/strutil.h"

namespace {

// A watch-list line longer than this, or holding a NUL, cannot be shown in the list.
constexpr qsizetype kMaxWatchValue = 1 << 20;

}  // namespace

// Levels are listed from the highest down to 0, and within each the most recently set variable
// first; the stable sort keeps table order for equal times.
void TfrmLoomScript::FillWatchList(RunState& run) {
    QStringList& watch = run.watchList;
    watch.clear();
    for (int l = int(run.vars.size()) - 1; l >= 0; --l) {
        std::vector<const TVariableTable*> byTime;
        for (const TVariableTable& v : run.vars[l].variables)
            byTime.push_back(&v);
        std::stable_sort(byTime.begin(), byTime.end(),
                         [](const TVariableTable* a, const TVariableTable* b) {
                             return a->lastSet > b->lastSet;
                         });
        const QString prefix = QString::number(l) + QStringLiteral(": ");
        for (const TVariableTable* v : byTime) {
            // Such values get a fixed placeholder instead of their text.
            if (v->value.size() > kMaxWatchValue || v->value.contains(QChar(0))) {
                watch << prefix + v->name + QStringLiteral("=CANNOT DISPLAY IN WATCHLIST");
            } else {
                watch << prefix + v->name + u'=' + v->value;
            }
        }
    }
}

void TfrmLoomScript::DebugStep(RunState& run, QString& line) {
    // Nothing happens outside debugging or while stepping over.
    if (run.debugMode <= 0 || run.stepOver) return;
    if (run.debugMode == 1) FillWatchList(run);
    if (run.startLine > 0) {
        // Runs ahead without stopping until the start line is passed; line ends as the last line
        // skipped.
        while (run.startLine >= run.pos && run.pos < run.lines.size()) {
            line = run.lines[run.pos];
            ++run.pos;
        }
        run.startLine = 0;
        if (!run.vars.empty() && !run.vars[0].variables.empty()) {
            // The line-number variable in level 0 is updated to match the new position.
            run.vars[0].variables[kLineNumPos].line = run.pos;
            run.vars[0].variables[kLineNumPos].value = QString::number(run.pos);
        }
    }
    if (run.debugMode == 2) {
        // Mode 2 runs freely and stops only at a breakpoint line or a break-on-value entry
        // "name=value" whose name resolves to that value.
        bool stop = StartsWithUpper(StripLeadingWhite(line), "**BREAKPOINT**");
        if (!stop && run.breakOnValue) {
            for (const QString& entry : *run.breakOnValue) {
                const qsizetype eq = entry.indexOf(u'=');
                if (eq < 0) continue;
                if (ResolveParam(entry.left(eq), run.vars) == entry.mid(eq + 1)) {
                    stop = true;
                    break;
                }
            }
        }
        if (!stop) return;
        FillWatchList(run);
        // After a stop, debugging continues line by line.
        run.debugMode = 1;
    }
    run.lineCell = run.pos;
    if (run.lineChanged) run.lineChanged(*this);
    // Waits, polling about every millisecond, until the go cell is set or the script is stopped.
    while (run.goCell == 0 && !stopFlag()) {
        ProcessMessages();
        if (run.goCell != 0) break;
        QThread::usleep(1000);
    }
}
