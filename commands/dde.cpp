// DDERequest and DDEPoke. Linux has no DDE: on real desktops every request reports
// "DDE_SERVICE_INVALID" and pokes do nothing; the simulated desktop offers the services a
// test defines.
#include "commands/commands.h"
#include "commands/params.h"
#include "engine/commandcontext.h"

namespace {

// DDERequest>service,topic,item,result variable,fifth field (resolved, not used)
void msDDERequest(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 5);
    const QString service = e.ResolveParam(f[0], vars);
    const QString topic = e.ResolveParam(f[1], vars);
    const QString item = e.ResolveParam(f[2], vars);
    e.ResolveParam(f[4], vars);
    std::optional<QString> value;
    if (tl::IDde* dde = e.desktop().dde()) value = dde->request(service, topic, item);
    e.PutVariable(f[3], value.value_or(QStringLiteral("DDE_SERVICE_INVALID")), vars);
}

// DDEPoke>service,topic,item,data (the rest, commas included); failures are silent.
void msDDEPoke(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 4);
    const QString service = e.ResolveParam(f[0], vars);
    const QString topic = e.ResolveParam(f[1], vars);
    const QString item = e.ResolveParam(f[2], vars);
    const QString data = e.ResolveParam(f[3], vars);
    if (tl::IDde* dde = e.desktop().dde()) dde->poke(service, topic, item, data);
}

constexpr HandlerEntry kDdeHandlers[] = {
    {"msDDERequest", msDDERequest},
    {"msDDEPoke", msDDEPoke},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kDdeHandlers);
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(dde, Register);
