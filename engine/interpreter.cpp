// The interpreter loop and the jumps it makes: Include, Goto, subroutines, loops, VBScript
// and dialog blocks, label blocks.
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "engine/engineinternal.h"
#include "engine/jumpcache.h"
#include "engine/loomscript.h"
#include "engine/numformat.h"
#include "engine/strutil.h"
#include "engine/textcodec.h"

namespace {

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    // Any other character gives -1, and ExportData stops decoding at the first pair containing
    // one.
    return -1;
}

}  // namespace

namespace {

// Writes a positive number into text, reusing the text's storage when nothing shares it.
void WriteDecimal(QString& text, int n) {
    char16_t digits[12];
    int len = 0;
    // The loop is a do-while, so 0 still writes "0". Digits fill the 12 slots from the right; for
    // example, 305 stores 5, 0, 3 and copies "305". Any int of 10 digits or fewer fits.
    do {
        digits[11 - len++] = char16_t(u'0' + n % 10);
        n /= 10;
    } while (n > 0);
    // The text is resized only when the length differs. data() gives the text its own buffer
    // before the digits are copied in.
    if (text.size() != len) text.resize(len);
    std::copy(digits + 12 - len, digits + 12, reinterpret_cast<char16_t*>(text.data()));
}

// While and EndWhile lines as block marks, read forwards (While opens a block) or backwards.
BlockMark WhileMark(QStringView s, bool backward) {
    // A backward search swaps which line opens a block, so the same nesting count works in both
    // directions.
    if (StartsWithUpper(s, "ENDWHILE")) return backward ? BlockMark::Open : BlockMark::Close;
    if (StartsWithUpper(s, "WHILE")) return backward ? BlockMark::Close : BlockMark::Open;
    return BlockMark::Other;
}

bool Logging(const RunState& run) {
    const QString& level = run.logLevel;
    // Logging is off for an empty level or exactly "0". "00" counts as on.
    return !level.isEmpty() && !(level.size() == 1 && level[0] == u'0');
}

}  // namespace

JumpCache& RunState::jumpCache() {
    // The cache is built on first use from the current lines. IncludeFile drops it when the lines
    // shift.
    if (!jumps) jumps = std::make_unique<JumpCache>(lines);
    return *jumps;
}

void TfrmLoomScript::RunLoop(RunState& run) {
    // run.pos holds the 1-based number of the line being run once it is incremented below, so that
    // line's index is pos-1. Every jump sets pos to the line before its target.
    while (run.pos < run.lines.size() && !stopFlag()) {
        if (paused_) CheckPause(run.logFile);
        if (run.debugMode > 0) run.goCell = 0;
        // The clock is read every eighth line (from the first on): reading it costs more than a
        // short line, and eight lines take far less than the millisecond between passes.
        if ((messageLines_++ & 7) == 0) ProcessMessagesIfDue();

        // A lineBudget of 0 means no limit. Otherwise, the line after the budget is used up stops
        // the script.
        if (lineBudget != 0 && ++linesRun_ > lineBudget) {
            StopScript();
            break;
        }
        ++run.pos;
        if (!run.vars.empty() && !run.vars[0].variables.empty()) {
            // Level 0 keeps the current line number at a fixed position. It is rewritten in place
            // on every line instead of through PutVariable.
            TVariableTable& lineNum = run.vars[0].variables[kLineNumPos];
            lineNum.line = run.pos;
            WriteDecimal(lineNum.value, run.pos);
        }
        if (run.debugMode > 0) {
            // The debugger may move on to the line it was asked to start at.
            QString line = run.lines[run.pos - 1];
            DebugStep(run, line);
        }
        // DebugStep may have stopped the script.
        if (stopFlag()) break;
        const int index = run.pos - 1;
        const bool logging = Logging(run);
        // The text is copied before dispatch, because an Include replaces this line in run.lines.
        // The after-log below uses the same text.
        const QString logged = logging ? run.lines[index] : QString();
        if (logging) LogLine(run, logged, false);
        if (vbscriptAvailable) ++run.vbLineCount;
        if (const int delay = StepDelay(run.vars); delay != 0) MSWait(delay);

        const LineInfo* info = &run.lineCache.at(run.lines, index);
        if (info->opensBlockComment) SkipBlockCommentForward(run.lines, info->stripped(), run.pos);
        if (info->lineComment) {
            // Consecutive comment lines after this one are passed over in one step. The last line
            // is never passed over, so the loop still reaches it.
            const int last = int(run.lines.size()) - 1;
            while (run.pos < last && StripLeadingWhite(run.lines[run.pos]).startsWith(u"//"))
                ++run.pos;
        }
        std::unique_ptr<LineInfo> include;
        if (info->prefix == MakeCode("INC")) {
            // The include replaces the line and the infos with it: keep what dispatch needs.
            include = std::make_unique<LineInfo>(MakeLineInfo(info->text));
            info = include.get();
            IncludeFile(include->stripped().toString(), run);
        }
        if (info->code == MakeCode("EXI")) {
            run.vars[0].exitFlag = true;
            // Exit sets the exit flag. Dialogs are closed only outside the debugger.
            if (run.debugMode == 0) CloseAllDialogs(run.vars);
        }
        // The flag ends the loop before dispatch, whether it was set just above or earlier.
        if (run.vars[0].exitFlag) break;
        DispatchLine(*info, run);
        if (logging) {
            LogLine(run, logged, true);
            // The variables are dumped after each logged line when _DUMP_VARS is 1.
            if (FlagIsOne("_DUMP_VARS", run.vars)) DumpVariables(run.vars, run.logFile);
        }
    }
}

int TfrmLoomScript::ReadStepDelay(tVarArray& vars) {
    // The tick and store recorded here let the per-line step-delay check reuse stepDelay_ until an
    // assignment happens or the store changes.
    stepDelayGeneration_ = CurrentAssignmentTick();
    stepDelayVars_ = &vars;
    // What ResolveParam gives for the bare name, without a full resolution per line; the number
    // is read again only when the text is another.
    const QString* value = VarExplicitOff(vars) ? FindVariable(stepDelayName_, vars) : nullptr;
    if (!value) value = CommandLineValue(u"STEP_DELAY");
    if (!value) {
        stepDelayText_ = QString();
        // With no value at all, the delay is 0, and the cached text is nulled so that any value
        // found later is parsed again.
        return stepDelay_ = 0;
    }
    const bool trimmed = IgnoreSpaces(vars);
    // The number is parsed again only when the text is a different buffer or the trimming setting
    // changed. With IgnoreSpaces on, it is parsed from TrimLow of the text.
    if (stepDelayText_.isNull() || !stepDelayText_.isSharedWith(*value) ||
        trimmed != stepDelayTrimmed_) {
        stepDelayText_ = *value;
        stepDelayTrimmed_ = trimmed;
        stepDelay_ = MyStrToInt(trimmed ? TrimLow(*value) : *value);
    }
    return stepDelay_;
}

void TfrmLoomScript::IncludeFile(const QString& stripped, RunState& run) {
    if (run.debugMode > 0 && !run.stepOver) {
        run.lineCell = run.pos;
        // The debugger is shown the Include line unless a subroutine is being stepped over.
        if (run.lineChanged) run.lineChanged(*this);
    }
    // Scripts written for Windows separate folders with "\".
    const QString name =
        ResolveParam(stripped.mid(stripped.indexOf(u'>') + 1), run.vars).replace(u'\\', u'/');
    QStringList included;
    // A missing or unreadable file leaves the lines unchanged, and the script continues with the
    // next line.
    if (!QFileInfo(name).isFile() || ReadTextLines(name, included) != ReadTextResult::Ok) return;
    const int at = run.pos - 1;
    run.lines.removeAt(at);
    for (int i = 0; i < included.size(); ++i)
        run.lines.insert(at + i, included[i]);
    // One cache entry is replaced by as many entries as there are included lines, so the cache
    // keeps matching run.lines index for index.
    run.lineCache.replace(at, 1, int(included.size()));
    --run.pos;
    // Labels and block ends after this point have moved, so the cached jumps are dropped.
    run.jumps.reset();
}

void TfrmLoomScript::Goto(const QString& params, RunState& run) {
    const QString name = ResolveParam(params, run.vars);
    JumpCache& jumps = run.jumpCache();
    const int label = jumps.label(name, IgnoreSpaces(run.vars));
    if (label < 0) {
        PerformError(QStringLiteral("Label ") + name + QStringLiteral(" Not Found!"), run.vars);
        // A missing label ends the run by moving pos past the last line.
        run.pos = int(run.lines.size());
        return;
    }
    // For example, a label at index 9 sets pos to 10, so the loop next runs index 10, the line
    // after the label.
    run.pos = label + 1;
    if (run.depth <= 0) return;
    const QString sub = UpperName(run.subs[run.depth].name);
    const int start = jumps.firstLineEqualUpper(QStringLiteral("SRT>") + sub);
    const int end = jumps.firstLineEqualUpper(QStringLiteral("END>") + sub);
    // Inside a subroutine, the label must lie after the sub's SRT> line and before its END> line.
    // Otherwise the warning below is shown, but the jump still stands.
    const bool startSeen = start >= 0 && start < label;
    const bool endSeen = end >= 0 && end < label;
    if (!startSeen || endSeen) {
        PerformError(
            QStringLiteral("Branching out of a subroutine is not recommended and may result in "
                           "memory loss. Subroutines should be allowed to run to their end."),
            run.vars);
    }
}

void TfrmLoomScript::Gosub(const QString& params, RunState& run) {
    QStringList parts = params.split(u',');
    const QString name = ResolveParam(parts.takeFirst(), run.vars);
    // When the debugger's go cell asks for step-over (3), the subroutine runs without stepping,
    // unless debug mode is 2.
    if (run.debugMode != 2 && run.goCell == 3) run.stepOver = true;
    ++run.depth;
    if (int(run.subs.size()) <= run.depth) run.subs.resize(run.depth + 1);
    // The frame records the Gosub line as the return point, so EndSub resumes with the line after
    // it.
    run.subs[run.depth] = {name, run.pos, QString()};

    const int head = run.jumpCache().subroutine(name, IgnoreSpaces(run.vars));
    if (head < 0) {
        PerformError(QStringLiteral("Subroutine/Label ") + name + QStringLiteral(" Not Found!"),
                     run.vars);
        // A missing subroutine undoes the frame push and ends the run.
        run.subs[run.depth] = {};
        --run.depth;
        run.pos = int(run.lines.size());
        return;
    }
    run.pos = head + 1;
    run.vars.emplace_back();
    NextAssignmentTick();  // a new level changes what names resolve to
    // The arguments are resolved and stored after the new level is pushed, under the names
    // name_var_1, name_var_2 and so on.
    for (int n = 0; n < parts.size(); ++n) {
        PutVariable(name + QStringLiteral("_var_") + QString::number(n + 1),
                    ResolveParam(parts[n], run.vars), run.vars);
    }
}

void TfrmLoomScript::EndSub(const QString& params, RunState& run) {
    TSubNestTable& entry = run.subs[run.depth];
    // An END> line whose name differs from the current frame's name does nothing.
    if (ResolveParam(params, run.vars) != entry.name) return;
    run.pos = entry.returnLine;
    // Ending the sub named in run.startSub, compared with the raw parameter text, ends the whole
    // run.
    if (!run.startSub.isEmpty() && params == run.startSub) run.pos = int(run.lines.size());
    if (!entry.skipLabel.isEmpty()) {
        // The skip label is searched from the return point onward. When it is found, the run
        // resumes after it.
        const int label =
            run.jumpCache().labelFrom(entry.skipLabel, IgnoreSpaces(run.vars), run.pos);
        if (label >= 0) run.pos = label + 1;
    }
    entry = {};
    if (--run.depth == 0) run.stepOver = false;
    // Level 0 is never popped, even if the subroutine levels are out of step.
    if (run.vars.size() > 1) run.vars.pop_back();
    NextAssignmentTick();
}

void TfrmLoomScript::SkipSub(const QString& params, RunState& run) {
    const QString name = ResolveParam(params, run.vars);
    const bool trim = IgnoreSpaces(run.vars);
    // A SRT> line met in the normal flow skips its body: the run goes to the line after the first
    // END> line with the same name, from the current position on.
    for (int i = run.pos; i < run.lines.size(); ++i) {
        const QStringView s = StripLeadingWhite(run.lines[i]);
        if (LinePrefix(s) != MakeCode("END")) continue;
        // The name starts after the four characters of "END>".
        const QStringView endName = MidFrom(s, 4);
        if (trim ? TrimLow(endName) == TrimLow(QStringView(name)) : endName == name) {
            run.pos = i + 1;
            return;
        }
    }
    PerformError(QStringLiteral("ENDSUB For Subroutine ") + name + QStringLiteral(" Not Found!"),
                 run.vars);
    run.pos = int(run.lines.size());
}

void TfrmLoomScript::While(const QString& params, RunState& run) {
    QString unused;
    // When the condition holds, the body runs next.
    if (EvaluateLoopCondition(params, false, run, unused)) return;
    const int end = run.jumpCache().blockEnd(JumpCache::blockKey('W', run.pos), run.pos, false,
                                             [](QStringView s) { return WhileMark(s, false); });
    if (end < 0) {
        PerformError(QStringLiteral("While/EndWhile Mismatch"), run.vars);
        run.pos = int(run.lines.size());
        return;
    }
    // The run continues with the line after the matching EndWhile.
    run.pos = end + 1;
}

void TfrmLoomScript::EndWhile(RunState& run) {
    // The search starts at the line before this EndWhile (index pos-2) and goes backward. Nested
    // While/EndWhile pairs are counted.
    const int head = run.jumpCache().blockEnd(JumpCache::blockKey('E', run.pos), run.pos - 2, true,
                                              [](QStringView s) { return WhileMark(s, true); });
    if (head < 0) {
        PerformError(QStringLiteral("While/EndWhile Mismatch"), run.vars);
        run.pos = 0;
        return;
    }
    // pos becomes the While line's index, so the While is run again and its condition is
    // re-evaluated.
    run.pos = head;
}

void TfrmLoomScript::Until(const QString& params, RunState& run) {
    QString name;
    // When the condition holds, the loop ends and the run goes on past Until. name gets the loop
    // name from the Until line.
    if (EvaluateLoopCondition(params, true, run, name)) return;
    const bool trim = IgnoreSpaces(run.vars);
    // The name comes from the Until line itself, so the line and the trimming make the key.
    const int head = run.jumpCache().blockEnd(
        JumpCache::blockKey('R', run.pos, trim), run.pos - 2, true, [&](QStringView s) {
            if (!StartsWithUpper(s, "REPEAT")) return BlockMark::Other;
            // The Repeat name starts after the seven characters of "REPEAT>". It is compared like
            // Until's name, trimmed when IgnoreSpaces is on.
            const QStringView head = MidFrom(s, 7);
            const bool same =
                trim ? TrimLow(head) == TrimLow(QStringView(name)) : head == QStringView(name);
            return same ? BlockMark::Final : BlockMark::Other;
        });
    if (head < 0) {
        PerformError(
            QStringLiteral("Repeat>") + name + QStringLiteral(" ") + QStringLiteral("Not Found!"),
            run.vars);
        run.pos = 0;
        return;
    }
    // The run resumes at the Repeat line.
    run.pos = head;
}

void TfrmLoomScript::CollectVBScript(RunState& run) {
    QStringList block;
    const int n = int(run.lines.size());
    int i = run.pos;
    for (; i < n; ++i) {
        // The block is all lines up to a VBEND line, compared after left-trimming and
        // upper-casing. The VBEND line itself is not included.
        if (UpperName(TrimLeftLow(run.lines[i])) == QLatin1String("VBEND")) break;
        block << run.lines[i];
    }
    // Without a VBEND line, the rest of the script is taken and the run reaches the end.
    run.pos = i < n ? i + 1 : n;
    // Without the runtime or a script control, the block is skipped and not run.
    if (vbscriptAvailable && run.control) run.control->addCode(block.join(u'\n'), run.vbLineCount);
}

void TfrmLoomScript::SkipDialog(const QString& params, RunState& run) {
    const QString name = ResolveParam(params, run.vars);
    const int n = int(run.lines.size());
    for (int i = run.pos; i < n; ++i) {
        const QStringView s = StripLeadingWhite(run.lines[i]);
        if (!StartsWithUpper(s, "ENDDIA")) continue;
        const qsizetype gt = s.indexOf(u'>');
        // The ENDDIA name must equal the resolved name exactly, with no trimming or case folding.
        // Without a match, the run moves past the last line.
        if (gt >= 0 && s.mid(gt + 1) == name) {
            run.pos = i + 1;
            return;
        }
    }
    run.pos = n;
}

namespace {

// The lines of a label block: those after the first line (never the last) equal to label:.
QStringList LabelBlock(const QStringList& lines, const QString& label) {
    // The label line must equal "label:" exactly. Since i+1 < n, a label on the last line gives an
    // empty block. All later lines are returned, and each caller stops at its own marker.
    const QString head = label + u':';
    const int n = int(lines.size());
    for (int i = 0; i + 1 < n; ++i)
        if (lines[i] == head) return lines.mid(i + 1);
    return {};
}

}  // namespace

void TfrmLoomScript::LabelToVar(const QString& params, RunState& run) {
    const qsizetype comma = params.indexOf(u',');
    const QStringList block = LabelBlock(run.lines, ResolveParam(params.left(comma), run.vars));
    const QString rest = params.mid(comma + 1);
    const qsizetype restComma = rest.indexOf(u',');
    const QString target = restComma < 0 ? rest : rest.left(restComma);
    QString crlf = QStringLiteral("1"), resolve = QStringLiteral("0"), marker;
    if (restComma >= 0) {
        const QString o = rest.mid(restComma + 1);
        const qsizetype oc = o.indexOf(u',');
        crlf = ResolveParam(oc < 0 ? o : o.left(oc), run.vars);
        const QString r = oc < 0 ? o : o.mid(oc + 1);
        const qsizetype rc = r.indexOf(u',');
        resolve = rc < 0 ? QString() : ResolveParam(r.left(rc), run.vars);
        marker = ResolveParam(rc < 0 ? r : r.mid(rc + 1), run.vars);
    }
    // Any line-break setting other than "0" counts as "1".
    if (crlf != QLatin1String("0")) crlf = QStringLiteral("1");
    if (marker.isEmpty()) marker = QStringLiteral("*/");

    QString text;
    bool any = false;
    for (const QString& line : block) {
        if (line.contains(marker)) break;
        any = true;
        text += line;
        if (crlf == QLatin1String("1")) text += QStringLiteral("\r\n");
    }
    // If no line was collected, the target variable is left untouched.
    if (!any) return;
    PutVariable(ResolveParam(target, run.vars),
                resolve == QLatin1String("0") ? text : ResolveParam(text, run.vars), run.vars);
}

void TfrmLoomScript::ExportData(const QString& params, RunState& run) {
    const qsizetype comma = params.indexOf(u',');
    const QStringList block = LabelBlock(run.lines, ResolveParam(params.left(comma), run.vars));
    QString hex;
    for (const QString& line : block) {
        if (line.isEmpty() || line.contains(QLatin1String("*/"))) break;
        hex += line;
    }
    if (hex.isEmpty()) return;
    QByteArray bytes;
    // Characters are read in pairs; for example, "4A" gives 4*16+10 = 74. A trailing odd character
    // is dropped, and decoding stops at the first pair that is not hex.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]);
        const int lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) break;
        bytes.append(char(hi * 16 + lo));
    }
    QFile file(ResolveParam(params.mid(comma + 1), run.vars).replace(u'\\', u'/'));
    // The file is truncated and rewritten. If it cannot be opened, nothing is reported.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

void TfrmLoomScript::MSWait(int ms) {
    QElapsedTimer clock;
    clock.start();
    // Messages keep being processed while waiting. The wait ends early when the script is stopped.
    while (!stopFlag() && clock.elapsed() < ms) {
        ProcessMessages();
        if (stopFlag()) break;
        const qint64 left = ms - clock.elapsed();
        // Each pass sleeps at most 1 ms, so messages are handled about every millisecond until the
        // time is up.
        if (left > 0) QThread::usleep(static_cast<unsigned long>(std::min<qint64>(left, 1) * 1000));
    }
}
