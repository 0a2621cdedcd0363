// The registry commands: RegistryReadKey, RegistryWriteKey, RegistryDelKey, RegistryDelVal.
// A root name other than the six fails silently, as do write errors. The store has a single
// view, so REG_64 changes nothing here.
#include <optional>

#include "commands/commands.h"
#include "commands/params.h"
#include "engine/commandcontext.h"
#include "platform/regstore.h"

namespace {

using tl::reg::RegStore;
using tl::reg::RegValue;
using tl::reg::Root;

// At most this many bytes of a binary value are shown.
constexpr int kMaxBinaryShown = 255;

// The fields of a registry command: the root is resolved; the rest is resolved as a whole and
// split at its first comma into the key, resolved again, and a remainder, resolved again.
struct RegFields {
    std::optional<Root> root;
    QString key;
    QString rest;
};

RegFields ReadFields(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 2);
    RegFields out;
    out.root = tl::reg::RootFromName(e.ResolveParam(f[0], vars));
    const QStringList keyAndRest = SplitParams(e.ResolveParam(f[1], vars), 2);
    out.key = e.ResolveParam(keyAndRest[0], vars);
    out.rest = e.ResolveParam(keyAndRest[1], vars);
    return out;
}

// Data that converts to a 32-bit integer is stored as a number. The conversion is the
// language's usual one: leading spaces, an optional sign, then decimal digits (within the
// signed range) or hexadecimal ones after "$" or "0x" (up to FFFFFFFF, read as 32 bits).
std::optional<qint32> AsInt32(const QString& data) {
    qsizetype i = 0;
    while (i < data.size() && data[i] == u' ')
        ++i;
    bool negative = false;
    if (i < data.size() && (data[i] == u'+' || data[i] == u'-')) negative = data[i++] == u'-';
    int base = 10;
    if (i < data.size() && data[i] == u'$') {
        base = 16;
        i += 1;
    } else if (i + 1 < data.size() && data[i] == u'0' && (data[i + 1].unicode() | 0x20) == u'x') {
        base = 16;
        i += 2;
    }
    QStringView digits = QStringView(data).mid(i);
    if (digits.isEmpty()) return std::nullopt;
    // Leading zeros add nothing, however many there are.
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.mid(1);
    if (digits.size() > 16) return std::nullopt;
    for (const QChar c : digits)
        if (!(c.isDigit() && c.unicode() < 0x80) &&
            !(base == 16 && (c.unicode() | 0x20) >= u'a' && (c.unicode() | 0x20) <= u'f'))
            return std::nullopt;
    bool ok = false;
    const quint64 n = digits.toULongLong(&ok, base);
    const quint64 limit = base == 16 ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
    if (!ok || n > limit) return std::nullopt;
    const quint32 bits = quint32(n);
    return qint32(negative ? 0u - bits : bits);
}

void msRegReadKey(CommandContext& e, const QString& params, tVarArray& vars) {
    const RegFields f = ReadFields(e, params, vars);
    if (!f.root) return;
    const QStringList nameAndVar = SplitParams(f.rest, 2);
    const std::optional<RegValue> v = RegStore::Default().readValue(*f.root, f.key, nameAndVar[0]);
    e.PutVariable(nameAndVar[1], v ? tl::reg::ValueText(*v, kMaxBinaryShown) : QString(), vars);
}

void msRegWriteKey(CommandContext& e, const QString& params, tVarArray& vars) {
    const RegFields f = ReadFields(e, params, vars);
    if (!f.root) return;
    const QStringList nameAndData = SplitParams(f.rest, 2);
    const QString& data = nameAndData[1];
    const std::optional<qint32> number =
        e.FlagIsOne("REG_INTASSTR", vars) ? std::nullopt : AsInt32(data);
    const RegValue value = number ? RegValue::DWord(quint32(*number)) : RegValue::String(data);
    RegStore::Default().writeValue(*f.root, f.key, nameAndData[0], value);
}

void msRegDelKey(CommandContext& e, const QString& params, tVarArray& vars) {
    const RegFields f = ReadFields(e, params, vars);
    if (f.root) RegStore::Default().deleteKey(*f.root, f.key);
}

void msRegDelVal(CommandContext& e, const QString& params, tVarArray& vars) {
    const RegFields f = ReadFields(e, params, vars);
    if (f.root) RegStore::Default().deleteValue(*f.root, f.key, SplitParams(f.rest, 2)[0]);
}

constexpr HandlerEntry kRegistryHandlers[] = {
    {"msRegReadKey", msRegReadKey},
    {"msRegWriteKey", msRegWriteKey},
    {"msRegDelKey", msRegDelKey},
    {"msRegDelVal", msRegDelVal},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kRegistryHandlers);
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(regcommands, Register);
