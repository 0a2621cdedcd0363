// An interpreter on the simulated desktop with a scripted host, for unit tests.
#pragma once

#include <QTemporaryDir>

#include "commands/commands.h"
#include "engine/loomscript.h"
#include "platform/sim/simdesktop.h"
#include "tests/support/qtprint.h"
#include "tests/support/scriptedhost.h"
#include "tests/support/tempconfig.h"

struct TestEngine {
    explicit TestEngine(QStringList args = {QStringLiteral("taskloom-test")});

    // Writes a script into the temporary folder and runs it; returns MACRO_RESULT.
    QString run(const QString& script, const QString& parameters = QStringLiteral("0"));
    // Writes a file into the temporary folder; returns its path.
    QString write(const QString& name, const QString& text);
    // A store with level 0 prepared as a file run prepares it.
    tVarArray freshStore();

    ScopedConfigHome config;  // first: nothing the engine does reaches the real configuration
    QTemporaryDir dir;
    ScriptedHost host;
    tl::sim::SimDesktop desktop;
    TfrmLoomScript engine;
};
