// Let and ConCat: assignment with simple arithmetic and complex expressions, and appending.
#include <cmath>

#include "engine/engineinternal.h"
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
            if (b == 0) return false;
            result = a / b;
            break;
    }
    return std::isfinite(result);
}

// Position of Let's operator: the first "+", else the first "*", "/", "-", in that order.
qsizetype FindLetOperator(const QString& params) {
    for (const char16_t op : {u'+', u'*', u'/', u'-'})
        if (const qsizetype p = params.indexOf(QChar(op)); p >= 0) return p;
    return -1;
}

}  // namespace

QString TfrmLoomScript::ResolveOnePass(const QString& text, tVarArray& vars) {
    bool found = false;
    return ResolveText(text, vars, false, found);
}

void TfrmLoomScript::Let(const QString& params, tVarArray& vars) {
    const qsizetype eq = params.indexOf(u'=');
    if (eq < 0) {
        PerformError(QStringLiteral("Error with Let>") + params + QStringLiteral(", = ") +
                         QStringLiteral("missing."),
                     vars);
        return;
    }
    QString name = params.left(eq);
    const QStringView rhsView = QStringView(params).mid(eq + 1);
    const bool trimming = LookupFixed(vars, kIgnoreSpacesPos) == QLatin1String("1");
    const QStringView trimmedRhs = trimming ? TrimLow(rhsView) : rhsView;

    if (trimmedRhs.size() >= 2 && trimmedRhs.startsWith(u'{') && trimmedRhs.endsWith(u'}') &&
        !FlagIsOne("DISABLE_COMPLEX_EXPRESSIONS", vars)) {
        const QString target = trimming ? TrimLow(name) : name;
        QString value;
        bool ok = false;
        if (!BracesTooDeep(trimmedRhs, false, vars)) {
            FixedSettingHold hold(vars, kIgnoreSpacesPos, QStringLiteral("0"));
            QString inner = trimmedRhs.mid(1, trimmedRhs.size() - 2).toString();
            inner =
                inner.contains(u'%') ? GetVariablesDelimed(inner, vars) : ResolveParam(inner, vars);
            ok = EvaluateComplex(inner, vars, value);
        }
        if (ok) {
            PutVariable(target, value, vars);
        } else if (!FlagIsOne("IGNOREERRORS", vars)) {
            StopScript();
        }
        return;
    }

    if (name.contains(u'%')) name = ResolveOnePass(name, vars);

    QString result;
    bool computed = false;
    if (const qsizetype opPos = FindLetOperator(params); opPos >= 0) {
        const QChar op = params[opPos];
        const QString left =
            ResolveParam(opPos > eq ? params.mid(eq + 1, opPos - eq - 1) : QString(), vars);
        const QString right = ResolveParam(params.mid(opPos + 1), vars);
        long double a = 0, b = 0, r = 0;
        if (IsLetNumber(left, &a) && IsLetNumber(right, &b)) {
            if (op == u'/' && b == 0) {
                PerformError(QStringLiteral("Division by zero"), vars);
                return;
            }
            // An overflowing result leaves the text, as a failed operation does below.
            if (Apply(op, a, b, r)) {
                result = FloatToStrGeneral(r);
                computed = true;
            }
        } else if (IsLocaleNumber(left, &a) && IsLocaleNumber(right, &b) && Apply(op, a, b, r)) {
            result = FloatToStrGeneral(r);
            computed = true;
        }
    }
    if (!computed) result = ResolveParam(rhsView.toString(), vars);
    PutVariable(name, result, vars);

    const QString plainName = params.left(eq);
    if (plainName == QLatin1String("RND_SEED")) {
        SetRandSeed(MyStrToInt(ResolveParam(rhsView.toString(), vars)));
    } else if (plainName == QLatin1String("DECIMAL_SEPARATOR")) {
        const QString v = ResolveParam(rhsView.toString(), vars);
        if (!v.isEmpty()) formatSettings().decimalSeparator = v[0];
    } else if (plainName == QLatin1String("THOUSAND_SEPARATOR")) {
        const QString v = ResolveParam(rhsView.toString(), vars);
        if (!v.isEmpty()) formatSettings().thousandSeparator = v[0];
    }
}

void TfrmLoomScript::ConCat(const QString& params, tVarArray& vars) {
    const qsizetype comma = params.indexOf(u',');
    const QString part = comma < 0 ? params : params.left(comma);
    const QString text = comma < 0 ? QString() : params.mid(comma + 1);
    const bool percent = part.contains(u'%');
    const QString current = ResolveParam(percent ? part : u'%' + part + u'%', vars);
    const QString name = percent ? part.mid(1, part.size() - 2) : part;
    PutVariable(name, current + ResolveParam(text, vars), vars);
}
