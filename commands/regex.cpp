// RegEx: Perl-compatible matching through the regex component (16-bit code units, so texts are
// matched as they are held, with nothing lost to a code page), optionally with a pattern
// written in the readable pattern language.
#include "components/regex/regex.h"

#include "commands/commands.h"
#include "commands/params.h"
#include "components/easypattern/easypattern.h"
#include "engine/commandcontext.h"

namespace {

// RegEx>pattern,text,easy,match array,count variable,replace switch,replacement,result
void msRegEx(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 8);
    QString pattern = e.ResolveParam(f[0], vars);
    const QString text = e.ResolveParam(f[1], vars);
    if (e.ResolveParam(f[2], vars) == QLatin1String("1")) {
        try {
            pattern = TEasyPattern().Translate(pattern);
        } catch (const EEasyPattern& error) {
            e.PerformError(error.message(), vars);  // then matched as written
        }
    }
    const QString& arrayName = f[3];
    const QString& countName = f[4];
    const bool replace = e.ResolveParam(f[5], vars) == QLatin1String("1");
    const QString replacement = e.ResolveParam(f[6], vars);
    QString error;
    const std::optional<RegexResult> result =
        RegexFindAll(pattern, text, replace ? &replacement : nullptr, error);
    if (!result) {
        e.PutVariable(countName, QStringLiteral("0"), vars);
        e.PerformError(error, vars);
        return;
    }
    for (qsizetype i = 0; i < result->matches.size(); ++i)
        e.PutVariable(arrayName + u'_' + QString::number(i + 1), result->matches[i], vars);
    e.PutVariable(countName, QString::number(result->matches.size()), vars);
    if (replace) e.PutVariable(f[7], result->replaced, vars);
}

constexpr HandlerEntry kRegexHandlers[] = {
    {"msRegEx", msRegEx},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kRegexHandlers);
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(regex, Register);
