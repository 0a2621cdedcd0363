// Parameter resolution and assignment: how a parameter text becomes a value, and how a value
// lands in the right scope level.
#include "engine/engineinternal.h"
#include "engine/loomscript.h"
#include "engine/numformat.h"
#include "engine/prexpr.h"
#include "engine/strutil.h"

#include <algorithm>

namespace {

// Percent substitution gives up after this many rounds, or when a later round still makes
// the text grow beyond this length: a value that wraps its own reference would otherwise grow
// forever. The first round may bring in values of any size.
constexpr int kMaxSubstitutionRounds = 100;
constexpr qsizetype kMaxSubstitutionLength = 1 << 24;
// Braces inside braces are resolved one level per call; deeper texts are refused before the
// stack runs out.
constexpr int kMaxBraceNesting = 256;

// How many levels of braces resolution goes through for a text, one call each ("{{1}}" has
// two), counted up to one past the limit. A "%" inside stops it after the first level.
int BraceLevels(QStringView t, bool trimming) {
    if (t.contains(u'%')) return 1;
    int levels = 0;
    while (levels <= kMaxBraceNesting && t.size() >= 2 && t.front() == u'{' && t.back() == u'}') {
        ++levels;
        t = t.mid(1, t.size() - 2);
        if (trimming) t = TrimLow(t);
    }
    return levels;
}

// True when value holds "%" + name + "%", found without building that text.
bool ContainsSelfReference(const QString& value, const QString& name) {
    if (value.size() < name.size() + 2) return false;
    // Most values are short and hold no "%": a plain scan beats the library search here.
    const char16_t* const p = reinterpret_cast<const char16_t*>(value.utf16());
    if (std::find(p, p + value.size(), u'%') == p + value.size()) return false;
    for (qsizetype at = value.indexOf(name, 1); at > 0; at = value.indexOf(name, at + 1)) {
        const qsizetype after = at + name.size();
        if (value[at - 1] == u'%' && after < value.size() && value[after] == u'%') return true;
    }
    return false;
}

bool HasAnyVariables(const tVarArray& vars) {
    for (const tVarTable& level : vars)
        if (!level.variables.empty()) return true;
    return false;
}

}  // namespace

FixedSettingHold::FixedSettingHold(tVarArray& vars, int position, const QString& value, bool active)
    : vars_(vars), position_(position) {
    if (!active || vars.empty() || int(vars[0].variables.size()) <= position) return;
    saved_ = vars[0].variables[position].value;
    vars[0].variables[position].value = value;
    held_ = true;
}

FixedSettingHold::~FixedSettingHold() {
    // Level 0 may be gone when the run ended meanwhile; then there is nothing to restore.
    if (held_ && !vars_.empty() && int(vars_[0].variables.size()) > position_)
        vars_[0].variables[position_].value = saved_;
}

QString TfrmLoomScript::LookupFixed(tVarArray& vars, int position) const {
    if (vars.empty() || int(vars[0].variables.size()) <= position) return QString();
    return vars[0].variables[position].value;
}

void TfrmLoomScript::SetFixed(tVarArray& vars, int position, const QString& value) {
    if (vars.empty() || int(vars[0].variables.size()) <= position) return;
    vars[0].variables[position].value = value;
    vars[0].variables[position].lastSet = NextAssignmentTick();
}

const QString* TfrmLoomScript::FindVariable(QStringView name, tVarArray& vars) const {
    for (int l = int(vars.size()) - 1; l >= 0; --l) {
        const int i = vars[l].find(name);
        if (i >= 0) return &vars[l].variables[i].value;
    }
    return nullptr;
}

const QString* TfrmLoomScript::FindVariable(const Operand& name, tVarArray& vars) const {
    const std::uint64_t layout = VariableLayout();
    if (name.layout != layout || name.store != &vars) {
        name.value = FindVariable(name.text, vars);
        name.layout = layout;
        name.store = &vars;
    }
    return name.value;
}

QString TfrmLoomScript::ResolveOperandFully(const Operand& operand, tVarArray& vars) {
    // A plain name resolves as ResolveText would: the variable, the command-line value, or the
    // text itself. Anything else takes the whole way.
    if (!operand.plainName || !PlainLookup(vars)) return ResolveParam(operand.text, vars);
    if (const QString* value = FindVariable(operand, vars)) return *value;
    if (const QString* value = CommandLineValue(operand.text)) return *value;
    return operand.text;
}

const QString* TfrmLoomScript::CommandLineValue(QStringView name) const {
    for (const auto& [argName, value] : commandLineValues_)
        if (QStringView(argName).compare(name, Qt::CaseInsensitive) == 0) return &value;
    return nullptr;
}

QString TfrmLoomScript::PercentValue(QStringView name, tVarArray& vars) const {
    if (const QString* value = FindVariable(name, vars)) {
        return LookupFixed(vars, kIgnoreSpacesPos) == QLatin1String("1") ? TrimLow(*value) : *value;
    }
    if (const QString* value = CommandLineValue(name)) return *value;
    return u'%' + name.toString() + u'%';
}

int TfrmLoomScript::currentLine(tVarArray& vars) const {
    if (vars.empty() || vars[0].variables.empty()) return 0;
    return vars[0].variables[kLineNumPos].line;
}

bool TfrmLoomScript::FlagIsOne(const char* name, tVarArray& vars) {
    return ResolveParam(QLatin1Char('%') + QLatin1String(name) + QLatin1Char('%'), vars) ==
           QLatin1String("1");
}

QString TfrmLoomScript::ResolveParam(const QString& text, tVarArray& vars) {
    bool found = false;
    return ResolveParamEx(text, vars, found);
}

QString TfrmLoomScript::ResolveParamEx(const QString& text, tVarArray& vars, bool& found) {
    found = false;
    if (text == QLatin1String("VAREXPLICIT")) {
        const QString value = LookupFixed(vars, kVarExplicitPos);
        return value.isNull() ? QStringLiteral("0") : value;
    }
    return ResolveText(text, vars, true, found);
}

// One resolution of a text. Every level is searched for a bare name before the command line
// is consulted, so /name=value arguments are the lowest-priority values, and a complex
// expression is evaluated once whatever the number of levels.
QString TfrmLoomScript::ResolveText(const QString& text, tVarArray& vars, bool recurse,
                                    bool& found) {
    found = false;
    if (!HasAnyVariables(vars)) return text;
    const bool trimming = LookupFixed(vars, kIgnoreSpacesPos) == QLatin1String("1");
    const QString t = trimming ? TrimLow(text) : text;

    if (t.startsWith(u'{') && t.endsWith(u'}') && t.size() >= 2 &&
        !FlagIsOne("DISABLE_COMPLEX_EXPRESSIONS", vars)) {
        QString value;
        if (EvaluateBraces(t, BraceContext::Parameter, vars, value, recurse)) return value;
        if (!FlagIsOne("IGNOREERRORS", vars)) {
            StopScript();
            return QString();
        }
    }

    if (VarExplicitOff(vars) && !t.contains(u' ')) {
        if (const QString* value = FindVariable(t, vars)) {
            found = true;
            return trimming ? TrimLow(*value) : *value;
        }
    }

    if (const QString* value = CommandLineValue(t)) {
        found = true;
        return *value;
    }

    if (!t.contains(u'%')) return t;
    const QString next = PercentSubstitute(t, vars, false);
    if (next == t || !recurse || next.contains(t)) return next;

    if (substitutionDepth_ == 0) substitutionText_ = text;
    const bool runaway =
        substitutionDepth_ > 0 && next.size() > t.size() && next.size() > kMaxSubstitutionLength;
    if (substitutionDepth_ >= kMaxSubstitutionRounds || runaway) {
        if (!substitutionReported_) {
            substitutionReported_ = true;
            PerformError(
                QStringLiteral("Variable substitution does not terminate: ") + substitutionText_,
                vars);
        }
        return next;
    }
    ++substitutionDepth_;
    QString result;
    {
        FixedSettingHold hold(vars, kIgnoreSpacesPos, QStringLiteral("0"), trimming);
        result = ResolveText(next, vars, true, found);
    }
    if (--substitutionDepth_ == 0) substitutionReported_ = false;
    return result;
}

// Replaces every %name% whose value differs from its name. With delimit on, values become
// expression literals (numbers as they are, texts quoted).
QString TfrmLoomScript::PercentSubstitute(const QString& text, tVarArray& vars, bool delimit) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        const qsizetype close = text.indexOf(u'%', i + 1);
        if (close < 0) {
            out += u'%';
            ++i;
            continue;
        }
        const QString name = text.mid(i + 1, close - i - 1);
        if (name.isEmpty()) {
            out += u'%';
            ++i;
            continue;
        }
        QString value;
        if (!delimit && name == QLatin1String("VAREXPLICIT")) {
            value = LookupFixed(vars, kVarExplicitPos);
            if (value.isNull()) value = QStringLiteral("0");
        } else {
            FixedSettingHold hold(vars, kVarExplicitPos, QStringLiteral("0"));
            bool found = false;
            value = ResolveParamEx(name, vars, found);
        }
        if (value == name) {
            out += u'%';
            out += name;
            out += u'%';
        } else if (delimit) {
            out += ExpressionLiteral(value);
        } else {
            out += value;
        }
        i = close + 1;
    }
    return out;
}

QString TfrmLoomScript::GetVariablesDelimed(const QString& text, tVarArray& vars) {
    return PercentSubstitute(text, vars, true);
}

// A variable's value as an expression literal.
QString ExpressionLiteral(const QString& value) {
    if (value.isEmpty()) return QStringLiteral("\"\"");
    long double number = 0;
    const bool startsWithE = value[0] == u'E' || value[0] == u'e';
    if (!startsWithE && value != QLatin1String(".") && TextToFloat(value, number, QChar(u'.'))) {
        // The evaluator's numbers begin with a digit and take no "+" after the exponent
        // letter, so ".5" goes in as "0.5" and "1e+5" as "1e5".
        QString literal = value;
        const qsizetype e = literal.indexOf(u'e', 0, Qt::CaseInsensitive);
        if (e > 0 && e + 1 < literal.size() && literal[e + 1] == u'+') literal.remove(e + 1, 1);
        const qsizetype start = literal[0] == u'+' || literal[0] == u'-' ? 1 : 0;
        if (start < literal.size() && literal[start] == u'.') literal.insert(start, u'0');
        return literal;
    }
    QString doubled = value;
    doubled.replace(QLatin1String("\""), QLatin1String("\"\""));
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) return doubled;
    return u'"' + doubled + u'"';
}

bool TfrmLoomScript::BracesTooDeep(QStringView text, bool trimming, tVarArray& vars) {
    if (BraceLevels(text, trimming) <= kMaxBraceNesting) return false;
    RefuseDeepExpression(currentLine(vars), FlagIsOne("IGNOREERRORS", vars));
    return true;
}

bool TfrmLoomScript::EvaluateBraces(QStringView braced, BraceContext context, tVarArray& vars,
                                    QString& value, bool recurse) {
    // An assignment reads its expression with spaces kept and VAREXPLICIT by its name.
    const bool assignment = context == BraceContext::Assignment;
    if (BracesTooDeep(braced, !assignment && IgnoreSpaces(vars), vars)) return false;
    FixedSettingHold hold(vars, kIgnoreSpacesPos, QStringLiteral("0"), assignment);
    QString inner = braced.mid(1, braced.size() - 2).toString();
    if (inner.contains(u'%')) {
        inner = GetVariablesDelimed(inner, vars);
    } else if (assignment) {
        inner = ResolveParam(inner, vars);
    } else {
        bool found = false;
        inner = ResolveText(inner, vars, recurse, found);
    }
    return EvaluateComplex(inner, vars, value);
}

bool TfrmLoomScript::EvaluateComplex(const QString& inner, tVarArray& vars, QString& result) {
    const bool silent = FlagIsOne("IGNOREERRORS", vars);
    return EvaluateExpressionText(inner, currentLine(vars), silent, result);
}

void TfrmLoomScript::Assign(const Operand& name, QString value, tVarArray& vars) {
    // The variable PutVariable sets when the name is found in the level it looks at first;
    // that depends on the layout and on LOCALVARS only.
    const QString* localVars = FixedValue(vars, kLocalVarsPos);
    const int local = !localVars ? -1 : *localVars == u'1' ? 1 : *localVars == u'0' ? 0 : -1;
    const bool plain = name.plainName && !name.text.isEmpty() && !vars.empty() &&
                       !IgnoreSpaces(vars) && !name.localVarsName;
    if (plain && (name.slotLayout != VariableLayout() || name.slotStore != &vars ||
                  name.slotLocal != local)) {
        int target = int(vars.size()) - 1;
        if (local == 0 && target > 0) --target;
        name.slotLevel = target;
        name.slotPosition = vars[target].find(name.text);
        name.slotLayout = VariableLayout();
        name.slotLocal = local;
        name.slotStore = &vars;
    }
    if (!plain || name.slotPosition < 0 || ContainsSelfReference(value, name.text))
        return PutVariable(name.text, value, vars);
    TVariableTable& variable = vars[name.slotLevel].variables[name.slotPosition];
    variable.value = std::move(value);
    variable.lastSet = NextAssignmentTick();
}

void TfrmLoomScript::PutVariable(const QString& nameIn, const QString& valueIn, tVarArray& vars) {
    if (nameIn.isEmpty() || vars.empty()) return;
    QString value = valueIn;
    if (ContainsSelfReference(value, nameIn) && ResolveParam(nameIn, vars) == nameIn) {
        PerformError(QStringLiteral("Dangerous variable assignment - variable name refers to "
                                    "itself but does not resolve. ") +
                         nameIn + QStringLiteral(" will be replaced with an empty string"),
                     vars);
        value.remove(u'%' + nameIn + u'%');
    }
    if (nameIn.size() == 9 &&
        nameIn.compare(QLatin1String("LOCALVARS"), Qt::CaseInsensitive) == 0 &&
        int(vars[0].variables.size()) > kLocalVarsPos) {
        SetFixed(vars, kLocalVarsPos, value);
        return;
    }

    int target = int(vars.size()) - 1;
    bool searchOuter = true;
    const QString name = IgnoreSpaces(vars) ? TrimLow(nameIn) : nameIn;
    const QString* localVars = FixedValue(vars, kLocalVarsPos);
    const bool localOn = localVars && *localVars == u'1';
    const bool localOff = localVars && *localVars == u'0';
    if (localOn) {
        searchOuter = false;
    } else if (localOff && target > 0) {
        --target;
    }

    auto assign = [&](tVarTable& level, int i) {
        level.variables[i].value = value;
        level.variables[i].lastSet = NextAssignmentTick();
    };
    if (const int i = vars[target].find(name); i >= 0) return assign(vars[target], i);
    bool updated = false;
    if (searchOuter) {
        for (int l = target - 1; l >= 0; --l) {
            if (const int i = vars[l].find(name); i >= 0) {
                assign(vars[l], i);
                updated = true;
            }
        }
    }
    if (updated) return;
    if (localOff) target = 0;
    vars[target].append(UpperName(name), value);
}

void TfrmLoomScript::CreateLocalVars(const QString& names, tVarArray& vars, const QString& value,
                                     int arrayFlag) {
    if (vars.empty()) return;
    tVarTable& top = vars.back();
    for (const QString& name : names.split(u',')) {
        if (name.isEmpty() || top.find(name) >= 0) continue;
        top.append(UpperName(name), value, arrayFlag);
    }
}
