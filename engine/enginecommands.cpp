// The commands the engine itself provides: Let, ConCat and Macro.
#include <QFileInfo>

#include "engine/engineinternal.h"
#include "engine/loomscript.h"
#include "engine/strutil.h"

namespace {

void msLet(CommandContext& e, const QString& params, tVarArray& vars) {
    EngineOf(e).Let(params, vars);
}

void ConCat(CommandContext& e, const QString& params, tVarArray& vars) {
    EngineOf(e).ConCat(params, vars);
}

// Where the file part of Macro> ends: at the first "/", unless the text names an existing
// .scp file whose path contains "/" (paths on this system), in which case the separator is
// the "/" right after ".scp". A missing file named by an absolute path ends after its first
// ".scp", so that the report names it.
qsizetype MacroSeparator(CommandContext& e, const QString& text, tVarArray& vars) {
    qsizetype firstEnd = -1;
    for (qsizetype at = text.indexOf(QLatin1String(".scp"), 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(QLatin1String(".scp"), at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + 4;
        if (end < text.size() && text[end] != u'/') continue;
        if (firstEnd < 0) firstEnd = end;
        const QString file = e.ResolveParam(TrimLow(text.left(end)), vars);
        if (QFileInfo(QString(file).replace(u'\\', u'/')).isFile())
            return end < text.size() ? end : -1;
    }
    const qsizetype slash = text.indexOf(u'/');
    if (firstEnd >= 0 && TrimLow(text.left(slash)).isEmpty())
        return firstEnd < text.size() ? firstEnd : -1;
    return slash;
}

void msRunMacro(CommandContext& context, const QString& params, tVarArray& vars) {
    TfrmLoomScript& e = EngineOf(context);
    const QString text = e.ResolveParam(params, vars);
    QString file = text;
    QString parameters = QStringLiteral("0");
    if (const qsizetype slash = MacroSeparator(context, text, vars); slash >= 0) {
        file = TrimLow(text.left(slash));
        parameters = e.ResolveParam(text.mid(slash + 1), vars);
    }
    // Scripts written for Windows separate folders with "\".
    file = e.ResolveParam(file, vars).replace(u'\\', u'/');
    if (!file.contains(QLatin1String(".scp")))
        file = e.programDir() + u'/' + file + QStringLiteral(".scp");
    if (!QFileInfo(file).isFile()) {
        e.PerformError(QStringLiteral("Macro, ") + file +
                           QStringLiteral(", specified in Macro> command Does Not Exist"),
                       vars);
        return;
    }
    const tVarTable& caller = vars[0];
    QString result;
    e.RunScript(
        file, file, result, false, [&e](TfrmLoomScript& t) { e.MyResetDebug(t); },
        [&e](TfrmLoomScript& t) { e.MyDebugLineChanged(t); }, e.ownLineCell(), e.ownGoCell(),
        e.ownWatchList(), 0, -1, parameters, caller.logFile, QStringLiteral(" "), caller.logLevel,
        caller.logReset);
    if (result == QLatin1String("%MACRO_RESULT%")) result.clear();
    e.PutVariable(QStringLiteral("MACRO_RESULT"), result, vars);
}

constexpr HandlerEntry kEngineHandlers[] = {
    {"msLet", msLet},
    {"ConCat", ConCat},
    {"msRunMacro", msRunMacro},
};

}  // namespace

void RegisterEngineHandlers(HandlerRegistry& registry) {
    registry.add(kEngineHandlers);
}
