// Script subroutines bound to events of objects the script created (tray icons).
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "engine/loomscript.h"

class TEventHandlers {
public:
    TEventHandlers(RunState& run, const QString& iconName, const QString& subName,
                   const QString& assignments, QStringList parameterNames);
    ~TEventHandlers();

    QString trayIconName;
    QString assignments;  // one "Let>" line per declared parameter
    QString subName;
    RunState& run;               // lines, store, imports, debugger cells, log file, script control
    QStringList parameterNames;  // the event's parameters after the sender
    // Cleared when the handler is freed, so a callback still held by an icon does nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
