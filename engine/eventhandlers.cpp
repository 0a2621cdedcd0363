/*
 * Binds script subroutines to tray-icon events and runs them when an icon calls back.
 * AddEventHandler splits "icon,event,sub(args)" and builds one TEventHandlers for each icon of
 * that name. Each handler gets a callback that stores the event's values as sub_parameter
 * variables and calls RunEventHandler, and the run's list owns the handler. Each callback shares
 * the handler's alive flag, which the destructor clears, so a callback that outlives its handler
 * returns at once. RunEventHandler first runs the argument assignments, then runs the script from
 * the subroutine, with a limit on nesting.
 */
#include "engine/eventhandlers.h"

#include "engine/strutil.h"

namespace {

// More nested handler runs than this and further events are dropped.
constexpr int kMaxHandlerNesting = 20;

}  // namespace

TEventHandlers::TEventHandlers(RunState& run, const QString& iconName, const QString& subName,
                               const QString& assignments, QStringList parameterNames)
    : trayIconName(iconName),
      assignments(assignments),
      subName(subName),
      run(run),
      parameterNames(std::move(parameterNames)) {}

TEventHandlers::~TEventHandlers() {
    *alive = false;
}

void TfrmLoomScript::AddEventHandler(const QString& params, tVarArray& vars) {
    RunState* run = run_;
    // Without an active run, no handler is created.
    if (!run) return;
    const qsizetype c1 = params.indexOf(u',');
    const qsizetype c2 = params.indexOf(u',', c1 + 1);
    // The dispatcher has checked for two commas. Everything after the second comma is the
    // subroutine, so commas inside its parentheses stay with it.
    const QString iconName = ResolveParam(params.left(c1), vars);
    const QString event = ResolveParam(params.mid(c1 + 1, c2 - c1 - 1), vars);
    QString sub = ResolveParam(params.mid(c2 + 1), vars);
    QString assignments;
    const qsizetype open = sub.indexOf(u'(');
    // For example, "Tick(5,x)" gives sub "Tick" and assignments "Let>Tick_var_1=5" and
    // "Let>Tick_var_2=x", each ended by CRLF. Gosub names its parameters the same way.
    if (open >= 0 && sub.endsWith(u')')) {
        const QStringList values = sub.mid(open + 1, sub.size() - open - 2).split(u',');
        sub = sub.left(open);
        for (int i = 0; i < values.size(); ++i) {
            assignments += QStringLiteral("Let>") + sub + QStringLiteral("_var_") +
                           QString::number(i + 1) + u'=' + values[i] + QStringLiteral("\r\n");
        }
    }
    // Every icon whose name matches, ignoring case, gets its own handler. If no icon matches,
    // nothing is bound and nothing is reported.
    for (const std::unique_ptr<TrayIcon>& icon : vars[0].trayIcons) {
        if (!icon || icon->name().compare(iconName, Qt::CaseInsensitive) != 0) continue;
        auto handler = std::make_unique<TEventHandlers>(*run, iconName, sub, assignments,
                                                        icon->eventParameters(event));
        TEventHandlers* h = handler.get();
        std::shared_ptr<bool> alive = h->alive;
        const bool bound = icon->bindEvent(event, [this, h, alive](const QList<qint64>& values) {
            if (!*alive) return;
            // Values are paired with the event's parameter names by position. Extra values, or
            // extra names, are ignored.
            for (int i = 0; i < values.size() && i < h->parameterNames.size(); ++i) {
                PutVariable(h->subName + u'_' + h->parameterNames[i], QString::number(values[i]),
                            h->run.vars);
            }
            RunEventHandler(*h);
        });
        if (!bound) {
            PerformError(QStringLiteral("Error creating event: ") + event + QStringLiteral(". ") +
                             QStringLiteral("The icon has no event of that name."),
                         vars);
            // The unbound handler is freed when the loop moves on, which clears its alive flag.
            continue;
        }
        run->eventHandlers.push_back(std::move(handler));
    }
}

void TfrmLoomScript::RunEventHandler(TEventHandlers& handler) {
    // After 20 nested handler runs, further events are dropped silently and their subroutines do
    // not run.
    if (eventNesting_ > kMaxHandlerNesting) return;
    ++eventNesting_;
    RunState& run = handler.run;
    std::shared_ptr<bool> alive = handler.alive;
    QString result;
    int noDebug = 0, lineCell = 0, goCell = 0;
    QStringList watch;
    // The argument assignments run as a small script of their own against the run's variables,
    // before the subroutine starts.
    if (!handler.assignments.isEmpty()) {
        ExecuteScript(QString(), handler.assignments, result, run.control, QString(), nullptr, true,
                      run.imports, run.vars, run.compiled, nullptr, nullptr, lineCell, goCell,
                      watch, 0, noDebug, QString(), QString(), QString(), QStringLiteral("0"),
                      QStringLiteral("0"));
    }
    const int savedGo = run.goCell;
    // Copies: the run may end while the handler runs, freeing the handler.
    const QString script = run.lines.join(QStringLiteral("\r\n"));
    const QString sub = handler.subName;
    ExecuteScript(QString(), script, result, run.control, sub, run.breakOnValue, true, run.imports,
                  run.vars, run.compiled, nullptr, run.lineChanged, run.lineCell, run.goCell,
                  run.watchList, 0, run.debugMode, QString(), run.logFile, QString(),
                  QStringLiteral("3"), QStringLiteral("0"));
    // goCell is restored and the debugger is told of the line only when the handler survived the
    // run it started.
    if (*alive) {
        run.goCell = savedGo;
        if (run.debugMode == 1 && run.lineChanged) run.lineChanged(*this);
    }
    --eventNesting_;
}
