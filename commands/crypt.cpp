// The cipher's commands, Crypt and Base64, and the reading of encrypted scripts, which are
// decrypted in memory only: their plain text never reaches the disk.
#include "commands/commands.h"
#include "commands/params.h"
#include "engine/commandcontext.h"
#include "engine/textcodec.h"
#include "engine/vovadir.h"

namespace {

QString FromAnsi(const QByteArray& bytes) {
    return DecodeWindows1252(bytes.constData(), bytes.size());
}

void msCrypt(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 3);
    TVOVadir& cipher = SharedVOVadir();
    cipher.key = e.ResolveParam(f[0], vars);
    QByteArray bytes = EncodeWindows1252(e.ResolveParam(f[1], vars));
    const QString level = e.ResolveParam(QStringLiteral("%CRYPT_LEVEL%"), vars);
    cipher.strength = level == QLatin1String("2") ? 1 : level == QLatin1String("3") ? 2 : 0;
    cipher.CryptText(bytes);
    e.PutVariable(f[2], FromAnsi(bytes), vars);
}

void msBase64(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 3);
    const QString text = e.ResolveParam(f[0], vars);
    const QString mode = e.ResolveParam(f[1], vars).toUpper();
    QString result;
    if (mode == QLatin1String("ENCODE")) {
        result = TVOVadir::Base64Encode(EncodeWindows1252(text));
    } else {
        try {
            result = FromAnsi(TVOVadir::Base64Decode(text));
        } catch (const EBase64&) {
            result = QStringLiteral("DECODE ERROR: SOURCE NOT BASE64");
        }
    }
    e.PutVariable(f[2], result, vars);
}

// The key of an encrypted script is "QXJ" followed by the macro's password.
bool DecryptScript(CommandContext& e, const QString& file, QStringList& lines) {
    TVOVadir& cipher = SharedVOVadir();
    cipher.key = QStringLiteral("QXJ") + e.encryptedPassword();
    QByteArray plain;
    const bool ok = cipher.DecryptToBytes(ScriptPath(file), plain);
    cipher.key.clear();  // a failed read leaves the password in the key otherwise
    if (ok) lines = SplitLines(DecodeText(plain));
    plain.fill('\0');
    return ok;
}

constexpr HandlerEntry kCryptHandlers[] = {
    {"msCrypt", msCrypt},
    {"msBase64", msBase64},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kCryptHandlers);
    CommandContext& e = setup.context;
    setup.hooks.decryptScript = [&e](const QString& file, const QString&, QStringList& lines) {
        return DecryptScript(e, file, lines);
    };
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(crypt, Register);
