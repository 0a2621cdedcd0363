/*
 * Builds an interpreter on the scripted host and the simulated desktop, with every command
 * registered and the temporary folder as its program folder. run saves the script there as
 * test.scp before running it. freshStore prepares a level-0 store the way a file run does.
 */
#include "tests/support/testengine.h"

#include <QFile>

// engine is declared after host and desktop, so both already exist when it is constructed.
TestEngine::TestEngine(QStringList args) : engine(host, desktop, std::move(args)) {
    RegisterAllCommands(engine);
    engine.setProgramDir(dir.path());
}

QString TestEngine::write(const QString& name, const QString& text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text.toUtf8());
    return path;
}

QString TestEngine::run(const QString& script, const QString& parameters) {
    return engine.RunFile(write(QStringLiteral("test.scp"), script), parameters,
                          QStringLiteral("test"));
}

tVarArray TestEngine::freshStore() {
    tVarArray vars;
    vars.emplace_back();
    vars[0].macroName = QStringLiteral("test");
    engine.PutVariable(QStringLiteral("_LINE_NUM"), QStringLiteral("0"), vars);
    engine.DoVarAssigns(vars, false, dir.filePath(QStringLiteral("test.scp")), QStringLiteral("0"));
    return vars;
}
