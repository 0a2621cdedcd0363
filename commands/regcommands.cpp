// The registry commands: RegistryReadKey, RegistryWriteKey, RegistryDelKey, RegistryDelVal.
// A root name other than the six fails silently, as do write errors. The store has a single
// view, so REG_64 changes nothing here.
#include <optional>

#include "commands/commands.h"
#include "commands/params.h"
#include "engine/loomscript.h"
#include "platform/regstore.h"

namespace {

using tl::reg::RegStore;
namespace RegType = tl::reg::RegType;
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

RegFields ReadFields(TfrmLoomScript& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 2);
    RegFields out;
    out.root = tl::reg::RootFromName(e.ResolveParam(f[0], vars));
    const QStringList keyAndRest = SplitParams(e.ResolveParam(f[1], vars), 2);
    out.key = e.ResolveParam(keyAndRest[0], vars);
    out.rest = e.ResolveParam(keyAndRest[1], vars);
    return out;
}

QString ShowValue(const RegValue& v) {
    switch (v.type) {
        case RegType::String:
        case RegType::ExpandString:
            return v.text;
        case RegType::DWord:
            return QString::number(qint32(v.number));
        case RegType::Binary:
            return QString::fromLatin1(v.bytes.left(kMaxBinaryShown).toHex().toUpper());
        default:
            return {};
    }
}

// Data that reads as a 32-bit integer (decimal, optional sign) is stored as a number.
std::optional<qint32> AsInt32(const QString& data) {
    bool ok = false;
    const qint64 n = data.toLongLong(&ok, 10);
    const bool digits = !data.isEmpty() && !data.back().isSpace() && !data.front().isSpace();
    if (!ok || !digits || n < INT32_MIN || n > INT32_MAX) return std::nullopt;
    return qint32(n);
}

void msRegReadKey(TfrmLoomScript& e, const QString& params, tVarArray& vars) {
    const RegFields f = ReadFields(e, params, vars);
    if (!f.root) return;
    const QStringList nameAndVar = SplitParams(f.rest, 2);
    const std::optional<RegValue> v = RegStore::Default().readValue(*f.root, f.key, nameAndVar[0]);
    e.PutVariable(nameAndVar[1], v ? ShowValue(*v) : QString(), vars);
}

void msRegWriteKey(TfrmLoomScript& e, const QString& params, tVarArray& vars) {
    const RegFields f = ReadFields(e, params, vars);
    if (!f.root) return;
    const QStringList nameAndData = SplitParams(f.rest, 2);
    const QString& data = nameAndData[1];
    const std::optional<qint32> number =
        e.FlagIsOne("REG_INTASSTR", vars) ? std::nullopt : AsInt32(data);
    const RegValue value = number ? RegValue::DWord(quint32(*number)) : RegValue::String(data);
    RegStore::Default().writeValue(*f.root, f.key, nameAndData[0], value);
}

void msRegDelKey(TfrmLoomScript& e, const QString& params, tVarArray& vars) {
    const RegFields f = ReadFields(e, params, vars);
    if (f.root) RegStore::Default().deleteKey(*f.root, f.key);
}

void msRegDelVal(TfrmLoomScript& e, const QString& params, tVarArray& vars) {
    const RegFields f = ReadFields(e, params, vars);
    if (f.root) RegStore::Default().deleteValue(*f.root, f.key, f.rest);
}

constexpr HandlerEntry kRegistryHandlers[] = {
    {"msRegReadKey", msRegReadKey},
    {"msRegWriteKey", msRegWriteKey},
    {"msRegDelKey", msRegDelKey},
    {"msRegDelVal", msRegDelVal},
};

void Register(TfrmLoomScript& engine) {
    engine.handlers().add(kRegistryHandlers);
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(regcommands, Register);
