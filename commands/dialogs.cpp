// Dialog and message commands: Message and MessageModal (the message window), Input (the
// input box) and Ask (a yes/no question that may answer itself after a time-out). Everything
// reaches the user through the UI host; the MSG_*, INPUT_* and ASK_TIMEOUT variables configure
// the windows.
#include <algorithm>

#include "commands/commands.h"
#include "commands/params.h"
#include "components/windowsearch/windowsearch.h"
#include "engine/commandcontext.h"
#include "engine/datetimefmt.h"
#include "engine/numformat.h"

namespace {

QString SysVar(CommandContext& e, const char* name, tVarArray& vars) {
    return e.ResolveParam(u'%' + QLatin1String(name) + u'%', vars);
}

// What the message variables ask of the window showing text.
MessageWindowRequest MessageRequest(CommandContext& e, const QString& params, bool modal,
                                    tVarArray& vars) {
    MessageWindowRequest r;
    r.modal = modal;
    r.newWindow = SysVar(e, "MSG_MULTI", vars) == QLatin1String("1");
    // Only the shared window keeps its place; the host knows whether it already exists.
    r.memorised = !r.newWindow && SysVar(e, "MSG_MEMPOS", vars) == QLatin1String("1");
    if (const int w = MyStrToInt(SysVar(e, "MSG_WIDTH", vars))) r.width = w;
    if (const int h = MyStrToInt(SysVar(e, "MSG_HEIGHT", vars))) r.height = h;
    if (SysVar(e, "MSG_CENTERED", vars) == QLatin1String("1")) {
        r.centred = r.centreLeft = r.centreTop = true;
    } else {
        // "CENTER" only in upper case; any other text is read as an integer (0 when invalid).
        const QString x = SysVar(e, "MSG_XPOS", vars);
        const QString y = SysVar(e, "MSG_YPOS", vars);
        if (x == QLatin1String("CENTER"))
            r.centreLeft = true;
        else
            r.left = MyStrToInt(x);
        if (y == QLatin1String("CENTER"))
            r.centreTop = true;
        else
            r.top = MyStrToInt(y);
    }
    // With the size given, the centred place is known here: the host is given the numbers.
    // A window that may keep its size is centred by the host, which knows that size.
    const tl::Point screen = e.desktop().screen().size();
    if (r.centreLeft && r.width && !r.memorised) {
        r.left = screen.x / 2 - *r.width / 2;
        r.centreLeft = false;
    }
    if (r.centreTop && r.height && !r.memorised) {
        r.top = screen.y / 2 - *r.height / 2;
        r.centreTop = false;
    }
    r.stayOnTop = SysVar(e, "MSG_STAYONTOP", vars) == QLatin1String("1");
    const QDateTime now = e.now();
    r.dateTimeLabel = ShortDateText(now.date()) + u' ' + LongTimeText(now.time());
    r.text = e.ResolveParam(params, vars);
    return r;
}

void msMessage(CommandContext& e, const QString& params, tVarArray& vars) {
    e.ui().showMessageWindow(MessageRequest(e, params, false, vars));
}

void msMessageModal(CommandContext& e, const QString& params, tVarArray& vars) {
    e.ui().showMessageWindow(MessageRequest(e, params, true, vars));
}

// Gives the foreground back to the window that had it before a box took it.
void RestoreForeground(CommandContext& e, tl::WindowId previous) {
    if (previous != 0 && e.desktop().windows().foreground() != previous)
        ForceForeground(e, previous);
}

void msInput(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 3);
    const QString name = f[0];
    InputBoxRequest request;
    request.prompt = e.ResolveParam(f[1], vars);
    // The default text is a third field; commas after it belong to it.
    if (params.count(u',') >= 2) request.defaultText = e.ResolveParam(f[2], vars);
    request.password = SysVar(e, "INPUT_PASSWORD", vars) == QLatin1String("1");
    const QString browse = SysVar(e, "INPUT_BROWSE", vars);
    request.browse = browse == QLatin1String("0")   ? InputBoxRequest::Browse::None
                     : browse == QLatin1String("2") ? InputBoxRequest::Browse::Folder
                                                    : InputBoxRequest::Browse::File;
    request.timeoutMs = std::max(0, MyStrToInt(SysVar(e, "INPUT_TIMEOUT", vars)));

    const tl::WindowId previous = e.desktop().windows().foreground();
    const std::optional<QString> text = e.ui().inputBox(request);
    RestoreForeground(e, previous);
    // Cancel, the close box and the time-out all empty the variable; a stop leaves it alone.
    if (!e.stopFlag()) e.PutVariable(name, text.value_or(QString()), vars);
}

void msDialog(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 2);
    const QString question = e.ResolveParam(f[0], vars);
    if (const int timeout = MyStrToInt(SysVar(e, "ASK_TIMEOUT", vars))) e.setTimedQuestion(timeout);
    const int answer = e.AskMessageDlg(question, MsgKind::Confirmation, 0, mbYes | mbNo);
    e.clearTimedQuestion();
    e.PutVariable(f[1], answer == mrYes ? QStringLiteral("YES") : QStringLiteral("NO"), vars);
}

constexpr HandlerEntry kDialogHandlers[] = {
    {"msMessage", msMessage},
    {"msMessageModal", msMessageModal},
    {"msInput", msInput},
    {"msDialog", msDialog},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kDialogHandlers);
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(dialogs, Register);
