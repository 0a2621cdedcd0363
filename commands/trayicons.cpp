// Extra notification-area icons of a script: AddTrayIcon and DelTrayIcon. The icons live in
// level 0 of the run until deleted or until the run ends.
#include <QFileInfo>

#include "commands/commands.h"
#include "commands/params.h"
#include "engine/commandcontext.h"

namespace {

// Splits comma-separated text with strict delimiters; a field in double quotes may hold
// commas, and two double quotes inside it stand for one.
QStringList SplitStrict(const QString& text) {
    QStringList fields;
    if (text.isEmpty()) return fields;
    qsizetype i = 0;
    while (true) {
        QString field;
        if (i < text.size() && text[i] == u'"') {
            ++i;
            while (i < text.size()) {
                if (text[i] == u'"') {
                    if (i + 1 < text.size() && text[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            // Text after the closing quote up to the comma belongs to the field.
            while (i < text.size() && text[i] != u',')
                field += text[i++];
        } else {
            while (i < text.size() && text[i] != u',')
                field += text[i++];
        }
        fields << field;
        if (i >= text.size()) break;
        ++i;  // the comma; a comma at the very end leaves one more, empty field
        if (i == text.size()) {
            fields << QString();
            break;
        }
    }
    return fields;
}

bool IsValidIdent(const QString& name) {
    if (name.isEmpty()) return true;  // an empty name is allowed, as for any component
    const auto letter = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    };
    if (!letter(name[0])) return false;
    for (const QChar c : name)
        if (!letter(c) && !(c >= u'0' && c <= u'9')) return false;
    return true;
}

void AddTrayIcon(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList fields = SplitStrict(params);
    if (fields.size() != 3) {
        e.PerformError(QStringLiteral("Missing parameters in AddTrayIcon"), vars);
        return;
    }
    // A name that is no identifier is refused: the icon stays in the list without a name and
    // hidden, so no handler or DelTrayIcon finds it under that name.
    const QString name = e.ResolveParam(fields[1], vars);
    const bool validName = IsValidIdent(name);
    std::unique_ptr<TrayIcon> created = e.ui().createTrayIcon(validName ? name : QString());
    if (!created) return;
    TrayIcon* icon = created.get();
    e.runTrayIcons(vars).push_back(std::move(created));
    const QString file = ScriptPath(e.ResolveParam(fields[0], vars));
    if (QFileInfo(file).isFile()) icon->setIconFile(file);
    icon->setHint(e.ResolveParam(fields[2], vars));
    if (!validName) {
        e.PerformError(QStringLiteral("'%1' is not a valid component name").arg(name), vars);
        return;
    }
    icon->setVisible(true);
}

void DelTrayIcon(CommandContext& e, const QString& params, tVarArray& vars) {
    const QString name = e.ResolveParam(params, vars).toUpper();
    for (std::unique_ptr<TrayIcon>& icon : e.runTrayIcons(vars)) {
        if (icon && icon->name().toUpper() == name) {
            icon->setVisible(false);
            icon.reset();  // the entry stays, empty
            return;
        }
    }
}

constexpr HandlerEntry kTrayIconHandlers[] = {
    {"AddTrayIcon", AddTrayIcon},
    {"DelTrayIcon", DelTrayIcon},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kTrayIconHandlers);
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(trayicons, Register);
