// Let and ConCat: assignment with simple arithmetic and complex expressions, and appending.
#include <cmath>

#include "engine/engineinternal.h"
#include "engine/linecache.h"
#include "engine/loomscript.h"
#include "engine/numformat.h"
#include "engine/random.h"
#include "engine/strutil.h"

namespace {

// Applies one arithmetic operation; false when it cannot be done (division by zero, or a
// result beyond the range of numbers).
bool Apply(QChar op, long double a, long double b, long double& result) {
    switch (op.unicode()) {
        case u'+':
            result = a + b;
            break;
        case u'-':
            result = a - b;
            break;
        case u'*':
            result = a * b;
            break;
        default:
            // Any operator that is not "+", "-" or "*" divides. A zero divisor fails instead of
            // producing an infinity.
            if (b == 0) return false;
            result = a / b;
            break;
    }
    // Infinities and NaN are rejected. Example: 1e4000L * 1e4000L overflows, so Let keeps the
    // unresolved text instead.
    return std::isfinite(result);
}

// Position of Let's operator: the first "+", else the first "*", "/", "-", in that order.
qsizetype FindLetOperator(const QString& params) {
    // The order is fixed, not positional: in "x=5-3+1" the operator found is "+", and the left
    // operand is "5-3".
    for (const char16_t op : {u'+', u'*', u'/', u'-'})
        if (const qsizetype p = params.indexOf(QChar(op)); p >= 0) return p;
    return -1;
}

}  // namespace

QString TfrmLoomScript::ResolveOnePass(const QString& text, tVarArray& vars) {
    bool found = false;
    // The found flag is discarded; only the text resolved in one pass is returned.
    return ResolveText(text, vars, false, found);
}

LetForm ParseLet(const QString& params) {
    LetForm f;
    const qsizetype eq = params.indexOf(u'=');
    // Without "=", everything else keeps its default, and Let reports the error.
    if (eq < 0) return f;
    f.hasEquals = true;
    f.name = MakeOperand(params.left(eq));
    f.namePercent = f.name.text.contains(u'%');
    f.value = MakeOperand(params.mid(eq + 1));
    const auto braced = [](QStringView t) {
        return t.size() >= 2 && t.startsWith(u'{') && t.endsWith(u'}');
    };
    f.braced = braced(f.value.text);
    // Both forms are kept because trimming depends on a variable read only at run time, while this
    // form is cached once per line.
    f.bracedTrimmed = braced(TrimLow(QStringView(f.value.text)));
    f.opPos = FindLetOperator(params);
    if (f.opPos >= 0) {
        f.op = params[f.opPos];
        // When the operator lies before "=" (in "a+b=3", opPos 1 and eq 3), left is empty and
        // right is "b=3".
        f.left = MakeOperand(f.opPos > eq ? params.mid(eq + 1, f.opPos - eq - 1) : QString());
        f.right = MakeOperand(params.mid(f.opPos + 1));
    }
    // These names are compared exactly, case-sensitively and untrimmed.
    if (f.name.text == QLatin1String("RND_SEED")) {
        f.special = LetForm::RandSeed;
    } else if (f.name.text == QLatin1String("DECIMAL_SEPARATOR")) {
        f.special = LetForm::DecimalSeparator;
    } else if (f.name.text == QLatin1String("THOUSAND_SEPARATOR")) {
        f.special = LetForm::ThousandSeparator;
    }
    return f;
}

void TfrmLoomScript::Let(const QString& params, tVarArray& vars) {
    // The line being run has its parameter text cut up already.
    const LineInfo* line = run_ ? run_->current : nullptr;
    // The cached form is reused only when params is the very string the line holds, not merely
    // equal text; other callers parse afresh.
    if (line && line->params.isSharedWith(params)) return Let(line->letForm(), params, vars);
    Let(ParseLet(params), params, vars);
}

void TfrmLoomScript::Let(const LetForm& f, const QString& params, tVarArray& vars) {
    if (!f.hasEquals) {
        PerformError(QStringLiteral("Error with Let>") + params + QStringLiteral(", = ") +
                         QStringLiteral("missing."),
                     vars);
        return;
    }
    const bool trimming = IgnoreSpaces(vars);
    if ((trimming ? f.bracedTrimmed : f.braced) &&
        !FlagIsOne("DISABLE_COMPLEX_EXPRESSIONS", vars)) {
        // The target name is trimmed too, so " x " assigns to "x" when spaces are ignored.
        const QString target = trimming ? TrimLow(f.name.text) : f.name.text;
        QString value;
        const QStringView text(f.value.text);
        if (EvaluateBraces(trimming ? TrimLow(text) : text, BraceContext::Assignment, vars,
                           value)) {
            PutVariable(target, value, vars);
        } else if (!FlagIsOne("IGNOREERRORS", vars)) {
            StopScript();
        }
        return;
    }

    // A name containing "%" is resolved once to find the real target variable.
    const QString name = f.namePercent ? ResolveOnePass(f.name.text, vars) : QString();
    QString result;
    bool computed = false;
    if (f.opPos >= 0) {
        const QString left = ResolveOperand(f.left, vars);
        const QString right = ResolveOperand(f.right, vars);
        long double a = 0, b = 0, r = 0;
        if (IsLetNumber(f.left, left, &a) && IsLetNumber(f.right, right, &b)) {
            // Division by zero is an error only when both operands read as Let numbers. In the
            // locale fallback, Apply simply fails and the text is kept.
            if (f.op == u'/' && b == 0) {
                PerformError(QStringLiteral("Division by zero"), vars);
                return;
            }
            // An overflowing result leaves the text, as a failed operation does below.
            if (Apply(f.op, a, b, r)) {
                result = FloatToStrGeneral(r);
                computed = true;
            }
        } else if (IsLocaleNumber(left, &a) && IsLocaleNumber(right, &b) && Apply(f.op, a, b, r)) {
            result = FloatToStrGeneral(r);
            computed = true;
        }
    }
    // Without a computed result, the whole text after "=" is resolved and stored, operator
    // included.
    if (!computed) result = ResolveOperand(f.value, vars);
    if (f.namePercent) {
        PutVariable(name, result, vars);
    } else {
        Assign(f.name, std::move(result), vars);
    }

    switch (f.special) {
        case LetForm::None:
            break;
        case LetForm::RandSeed:
            // The special settings take effect after the assignment, from the value resolved
            // again.
            SetRandSeed(MyStrToInt(ResolveParam(f.value.text, vars)));
            break;
        case LetForm::DecimalSeparator:
        case LetForm::ThousandSeparator: {
            const QString v = ResolveParam(f.value.text, vars);
            // An empty value leaves the separator as it was. Only the first character counts, so
            // ",." sets ",".
            if (v.isEmpty()) break;
            if (f.special == LetForm::DecimalSeparator) {
                formatSettings().decimalSeparator = v[0];
            } else {
                formatSettings().thousandSeparator = v[0];
            }
            break;
        }
    }
}

void TfrmLoomScript::ConCat(const QString& params, tVarArray& vars) {
    const qsizetype comma = params.indexOf(u',');
    // Without a comma, the whole text is the name and an empty text is appended.
    const QString part = comma < 0 ? params : params.left(comma);
    const QString text = comma < 0 ? QString() : params.mid(comma + 1);
    const bool percent = part.contains(u'%');
    // A bare name is wrapped in "%" to read its value. For "s,abc", %s% is read and s gets the old
    // value plus "abc".
    const QString current = ResolveParam(percent ? part : u'%' + part + u'%', vars);
    // A name written as "%s%" loses its first and last characters to give "s".
    const QString name = percent ? part.mid(1, part.size() - 2) : part;
    PutVariable(name, current + ResolveParam(text, vars), vars);
}
