// Conditions and branches: If with its labels and blocks, the If-family tests, Else, and the
// conditions of While and Until.
#include <QDir>
#include <QFileInfo>

#include "engine/jumpcache.h"
#include "engine/loomscript.h"
#include "engine/numformat.h"
#include "engine/prexpr.h"
#include "engine/strutil.h"

namespace {

// Only the first comma splits: "L1,L2,L3" gives "L1" and "L2,L3". With no comma the whole text is
// the true label and the false label is empty.
void SplitLabels(const QString& text, QString& trueLabel, QString& falseLabel) {
    const qsizetype comma = text.indexOf(u',');
    trueLabel = comma < 0 ? text : text.left(comma);
    falseLabel = comma < 0 ? QString() : text.mid(comma + 1);
}

// Compares two operands of If: as numbers when both are numbers, else as texts by code.
bool Compare(const IfForm& f, const QString& left, const QString& right) {
    const IfForm::Op op = f.op;
    long double a = 0, b = 0;
    int order = 0;
    // Numeric order wins only when both sides read as numbers, so "10" vs "9" is greater, while as
    // texts "10" would sort first.
    if (IsLetNumber(f.left, left, &a) && IsLetNumber(f.right, right, &b)) {
        order = a < b ? -1 : (a > b ? 1 : 0);
    } else {
        order = QStringView(left).compare(QStringView(right), Qt::CaseSensitive);
    }
    switch (op) {
        case IfForm::Equal:
            return order == 0;
        case IfForm::NotEqual:
            return order != 0;
        case IfForm::Less:
            return order < 0;
        // Greater lands here; Missing never reaches Compare, because TestIf returns before
        // comparing.
        default:
            return order > 0;
    }
}

// Matches a file name against a pattern with * and ? (case-sensitive, as the file system).
bool FileOrFolderMatches(const QString& pattern) {
    QString path = pattern;
    path.replace(u'\\', u'/');
    // Without a wildcard the name is tested as a path, so a file or a folder both count.
    if (!path.contains(u'*') && !path.contains(u'?')) return QFileInfo::exists(path);
    const QFileInfo info(path);
    const QDir dir = info.dir();
    // Only * and ? are wildcards: a "[" in the pattern is an ordinary character.
    QString name = info.fileName();
    name.replace(u'[', QLatin1String("[[]"));
    // Hidden and system entries count, "." and ".." never do; any one match makes the test true.
    return !dir.entryList({name}, QDir::AllEntries | QDir::Hidden | QDir::System |
                                      QDir::NoDotAndDotDot | QDir::CaseSensitive)
                .isEmpty();
}

// A number in the locale's form, written as the expression evaluator reads numbers: "." as
// the decimal point and no "+" after the exponent letter.
QString EvaluatorNumber(QString text) {
    const QChar separator = formatSettings().decimalSeparator;
    if (separator != u'.') text.replace(separator, u'.');
    // A "+" is dropped only right after "e" or "E": with a "," separator, "1,5E+3" becomes
    // "1.5E3".
    for (qsizetype i = 1; i < text.size(); ++i)
        if (text[i] == u'+' && (text[i - 1] == u'e' || text[i - 1] == u'E')) text.remove(i, 1);
    return text;
}

}  // namespace

IfForm ParseIf(const QString& textIn) {
    IfForm f;
    const qsizetype brace = textIn.indexOf(u'}');
    // Braced form "{expr},L1,L2": the expression runs to the first "}", and labels start two
    // characters later, past the comma that follows the brace.
    if (brace >= 0 && textIn.startsWith(u'{')) {
        f.braced = true;
        f.expression = textIn.mid(1, brace - 1);
        SplitLabels(textIn.mid(brace + 2), f.trueLabel, f.falseLabel);
        return f;
    }

    QString text = textIn;
    // The added comma gives the right operand an end when the line names no labels.
    if (!text.contains(u',')) text += u',';
    // "=" wins over everything, then "<>", "<" and ">".
    qsizetype at = text.indexOf(u'=');
    f.op = IfForm::Equal;
    if (at < 0) {
        // Only a "<" directly followed by ">" counts as "<>"; a lone "<" is left for the test
        // below.
        for (qsizetype lt = text.indexOf(u'<'); lt >= 0; lt = text.indexOf(u'<', lt + 1)) {
            if (lt + 1 < text.size() && text[lt + 1] == u'>') {
                at = lt;
                f.op = IfForm::NotEqual;
                break;
            }
        }
    }
    // As "=" is searched first, "a<=b" parses as Equal with left operand "a<" and right "b".
    if (at < 0 && (at = text.indexOf(u'<')) >= 0) f.op = IfForm::Less;
    if (at < 0 && (at = text.indexOf(u'>')) >= 0) f.op = IfForm::Greater;
    if (at < 0) {
        f.op = IfForm::Missing;
        return f;
    }
    // Skips both characters of "<>" and one for any other operator.
    const QStringView after = QStringView(text).mid(at + (f.op == IfForm::NotEqual ? 2 : 1));
    const qsizetype rb = after.indexOf(u'}');
    // A braced right operand keeps its braces and may hold commas; labels begin past the "}" and
    // its following comma.
    if (after.startsWith(u'{') && rb >= 0) {
        f.right = MakeOperand(after.left(rb + 1).toString());
        SplitLabels(MidFrom(after, rb + 2).toString(), f.trueLabel, f.falseLabel);
    } else {
        // Example "x=5,L1": right is "5", true label "L1", false label empty.
        const qsizetype comma = after.indexOf(u',');
        f.right = MakeOperand(after.left(comma).toString());
        SplitLabels(after.mid(comma + 1).toString(), f.trueLabel, f.falseLabel);
    }
    f.left = MakeOperand(text.left(at));
    return f;
}

bool TfrmLoomScript::EvaluateIfCondition(const QString& text, bool evaluate, RunState& run,
                                         QString& trueLabel, QString& falseLabel) {
    // The line being run has its condition parsed already.
    const LineInfo* line = run.current;
    // The line's cached form is used only when the text is the line's own parameter string, not
    // merely equal text.
    if (line && line->params.isSharedWith(text))
        return EvaluateIfCondition(line->ifForm(), evaluate, run, trueLabel, falseLabel);
    return EvaluateIfCondition(ParseIf(text), evaluate, run, trueLabel, falseLabel);
}

bool TfrmLoomScript::EvaluateIfCondition(const IfForm& f, bool evaluate, RunState& run,
                                         QString& trueLabel, QString& falseLabel) {
    bool labelled = false;
    const bool value = TestIf(f, evaluate, run, labelled);
    // Labels are reported only when the condition had a valid form; a Missing or disabled
    // condition yields none.
    trueLabel = labelled ? f.trueLabel : QString();
    falseLabel = labelled ? f.falseLabel : QString();
    return value;
}

bool TfrmLoomScript::TestIf(const IfForm& f, bool evaluate, RunState& run, bool& labelled) {
    labelled = false;
    tVarArray& vars = run.vars;
    if (f.braced) {
        // With complex expressions disabled, a braced condition is false and unlabelled, so If
        // treats it as a block start.
        if (FlagIsOne("DISABLE_COMPLEX_EXPRESSIONS", vars)) return false;
        // Labelled is set before the evaluate check, so block scanning (evaluate false) still
        // learns whether labels apply.
        labelled = true;
        if (!evaluate) return false;
        const QString expr = f.expression.contains(u'%') ? GetVariablesDelimed(f.expression, vars)
                                                         : ResolveParam(f.expression, vars);
        bool value = false;
        if (!EvaluateExpressionBool(expr, currentLine(vars), FlagIsOne("IGNOREERRORS", vars),
                                    value)) {
            // A failed evaluation stops the script unless IGNOREERRORS is set; either way the
            // result is false.
            if (!FlagIsOne("IGNOREERRORS", vars)) StopScript();
            return false;
        }
        return value;
    }
    if (f.op == IfForm::Missing) {
        // The error is raised only while running; scanning calls stay silent.
        if (evaluate) PerformError(QStringLiteral("Missing =,<,> or <> in If Statement."), vars);
        return false;
    }
    labelled = true;
    if (!evaluate) return false;
    const QString left = ResolveOperand(f.left, vars);
    const QString right = ResolveOperand(f.right, vars);
    return Compare(f, left, right);
}

void TfrmLoomScript::If(const QString& params, RunState& run) {
    // The line being run has its condition parsed already.
    const LineInfo* line = run.current;
    if (line && line->params.isSharedWith(params)) return If(line->ifForm(), run);
    If(ParseIf(params), run);
}

void TfrmLoomScript::If(const IfForm& form, RunState& run) {
    bool labelled = false;
    const bool condition = TestIf(form, true, run, labelled);
    // An error raised during the test has stopped the script; no jump or block skip follows.
    if (stopFlag()) return;
    static const QString none;
    const QString& trueLabel = labelled ? form.trueLabel : none;
    // The false label is taken only when the test failed; a passing test with no true label gives
    // an empty label.
    const QString& label = condition ? trueLabel : (labelled ? form.falseLabel : none);
    if (!label.isEmpty()) {
        // A label given is the form's own: its line is remembered with the form.
        JumpCache& jumps = run.jumpCache();
        // Cached target lines belong to one jump cache; a different cache id drops both before
        // lookup.
        if (form.jumps != jumps.id) {
            form.jumps = jumps.id;
            form.trueLine = form.falseLine = IfForm::kUnknown;
        }
        int& target = condition ? form.trueLine : form.falseLine;
        if (target == IfForm::kUnknown) target = jumps.label(label, false);
        if (target >= 0) {
            // Execution resumes on the line after the label.
            run.pos = target + 1;
        } else {
            // No such label: the statement becomes a call of the subroutine of that name.
            run.code = MakeCode("GOS");
            // The caller sees the rewritten code and parameters, so the label is run as a GOS
            // call.
            run.params = label;
        }
        return;
    }
    // A passing test, or a failing one with only a true label, simply continues on the next line;
    // only the label-less form skips a block.
    if (condition || !trueLabel.isEmpty()) return;

    // The flag is part of the block key because it changes which braced If lines open nested
    // blocks.
    const bool disabled = FlagIsOne("DISABLE_COMPLEX_EXPRESSIONS", run.vars);
    const int end = run.jumpCache().blockEnd(
        JumpCache::blockKey('I', run.pos, disabled), run.pos, false, [&](QStringView s) {
            // ENDIF is tested before ELSE, and nested If blocks raise the depth so their own
            // ELSE/ENDIF are passed over.
            if (StartsWithUpper(s, "ENDIF")) return BlockMark::Close;
            if (StartsWithUpper(s, "ELSE")) return BlockMark::Final;
            return OpensIfBlock(s, run) ? BlockMark::Open : BlockMark::Other;
        });
    // Without a matching ELSE or ENDIF the run is moved past the last line.
    if (end < 0) {
        PerformError(QStringLiteral("Missing ELSE/ENDIF"), run.vars);
        run.pos = int(run.lines.size());
        return;
    }
    // Resumes after the ELSE or ENDIF line, so the Else branch runs or the block ends.
    run.pos = end + 1;
}

bool TfrmLoomScript::OpensIfBlock(QStringView s, RunState& run) {
    const CmdCode p = LinePrefix(s);
    if (p == MakeCode("IFW") || p == MakeCode("IFE") || p == MakeCode("IFD") ||
        p == MakeCode("IFC") || p == MakeCode("IFF")) {
        QStringView rest = s.mid(s.indexOf(u'>') + 1);
        // IfFileChanged and its code carry one more parameter before the labels, so that field is
        // skipped first.
        if (StartsWithUpper(s, "IFFILECHANGED") || p == MakeCode("IFC"))
            rest = rest.mid(rest.indexOf(u',') + 1);
        // A line opens a block when it names no labels, or both labels are empty (",,"):
        // "IfExists>a.txt" does, "IfExists>a.txt,L1" does not.
        return !rest.contains(u',') || rest.endsWith(u",,");
    }
    if (p != MakeCode("IF>")) return false;
    QString t, f;
    // Parsed without evaluating; an If opens a block when no true label comes back, which includes
    // Missing and disabled braced forms.
    EvaluateIfCondition(ParseIf(MidFrom(s, 3).toString()), false, run, t, f);
    return t.isEmpty();
}

void TfrmLoomScript::Else(RunState& run) {
    // Reached when a true branch meets its ELSE: execution skips to the matching ENDIF.
    const int end = run.jumpCache().blockEnd(
        JumpCache::blockKey('L', run.pos), run.pos, false, [](QStringView s) {
            // Nesting counts any line starting with "IF" whose text after ">" has no comma.
            if (StartsWithUpper(s, "IF") && !s.mid(s.indexOf(u'>') + 1).contains(u','))
                return BlockMark::Open;
            if (StartsWithUpper(s, "ENDIF")) return BlockMark::Close;
            return BlockMark::Other;
        });
    if (end < 0) {
        PerformError(QStringLiteral("Missing IF/ENDIF"), run.vars);
        run.pos = int(run.lines.size());
        return;
    }
    run.pos = end + 1;
}

void TfrmLoomScript::IfFamily(CmdCode code, const QString& params, RunState& run) {
    tVarArray& vars = run.vars;
    // The first parameter is resolved; everything after its comma is left as label text.
    const qsizetype comma = params.indexOf(u',');
    const QString first = ResolveParam(comma < 0 ? params : params.left(comma), vars);
    QString labels = comma < 0 ? QString() : params.mid(comma + 1);
    bool condition = false;
    if (code == MakeCode("IFW")) {
        // With WIN_USEHANDLE the parameter is a window handle number; otherwise the hook decides,
        // and false when no hook is installed.
        if (FlagIsOne("WIN_USEHANDLE", vars)) {
            condition = desktop_.windows().exists(tl::WindowId(std::uint32_t(MyStrToInt(first))));
        } else {
            condition = hooks.ifWindowOpenTest && hooks.ifWindowOpenTest(first, vars);
        }
    } else if (code == MakeCode("IFE")) {
        condition = FileOrFolderMatches(first);
    } else if (code == MakeCode("IFD")) {
        QString path = first;
        path.replace(u'\\', u'/');
        condition = QFileInfo(path).isDir();
    } else if (code == MakeCode("IFC")) {
        if (!hooks.ifFileChangedTest) {
            PerformError(QStringLiteral("Command not available: FileChangedSince"), vars);
            return;
        }
        QString rest;
        // The hook consumes its own extra parameter and returns the remaining label text.
        condition = hooks.ifFileChangedTest(first, labels, vars, rest);
        labels = rest;
    }
    QString trueLabel, falseLabel;
    SplitLabels(labels, trueLabel, falseLabel);
    QString rewritten;
    // The result is rewritten as a braced If so that jumps and blocks follow one path: true gives
    // "{true}" with the true label.
    if (condition) {
        rewritten = QStringLiteral("{true}");
        if (!trueLabel.isEmpty()) rewritten += u',' + trueLabel;
    } else if (!falseLabel.isEmpty()) {
        rewritten = QStringLiteral("{true},") + falseLabel;
    } else if (!trueLabel.isEmpty()) {
        // False with only a true label stays false with that label, so If just continues on the
        // next line.
        rewritten = QStringLiteral("{false},") + trueLabel;
    } else {
        // Neither label: a false test with no labels, which makes If skip to ELSE or ENDIF.
        rewritten = QStringLiteral("{false}");
    }
    If(rewritten, run);
}

bool TfrmLoomScript::EvaluateLoopCondition(const QString& text, bool forUntil, RunState& run,
                                           QString& repeatName) {
    tVarArray& vars = run.vars;
    QString expression = QStringLiteral("1=0");
    // Every separator present overwrites the expression, so the last found in this order wins:
    // "a<>b" matches ">", "<" and finally "<>".
    for (const char* sep : {",", "=", ">", "<", "<>"}) {
        const QString separator = QLatin1String(sep);
        const qsizetype at = text.indexOf(separator);
        if (at < 0) continue;
        const QString left = ResolveParam(text.left(at), vars);
        const QString right = ResolveParam(text.mid(at + separator.size()), vars);
        // A comma stands for equality: "x,5" compares x with 5.
        const QString written = separator == QLatin1String(",") ? QStringLiteral("=") : separator;
        // Example "i<10" with i holding 3 gives the expression "3<10".
        if (IsLocaleNumber(left) && IsLocaleNumber(right)) {
            expression = EvaluatorNumber(left) + written + EvaluatorNumber(right);
        } else {
            // Quotes inside the texts are doubled, so that a text holding one compares as
            // written instead of breaking the expression.
            const auto literal = [](QString text) {
                return u'"' + text.replace(u'"', QLatin1String("\"\"")) + u'"';
            };
            expression = literal(left) + written + literal(right);
        }
        // For Until the unresolved text before the separator is kept as the repeat name.
        if (forUntil) repeatName = text.left(at);
    }
    // No separator leaves "1=0", which is false.
    bool value = false;
    if (!EvaluateExpressionBool(expression, currentLine(vars), FlagIsOne("IGNOREERRORS", vars),
                                value))
        return true;
    return value;
}
