// Points XDG_CONFIG_HOME (where the registry store keeps its files) at a temporary folder for
// the lifetime of the object, so tests never touch the user's own configuration.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

class ScopedConfigHome {
public:
    ScopedConfigHome()
        : saved_(qgetenv("XDG_CONFIG_HOME")),
          hadSaved_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    }
    ~ScopedConfigHome() {
        if (hadSaved_)
            qputenv("XDG_CONFIG_HOME", saved_);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    ScopedConfigHome(const ScopedConfigHome&) = delete;
    ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;

    // The store's folder inside the temporary configuration folder.
    QString storeFolder() const { return dir.filePath(QStringLiteral("taskloom")); }

    QTemporaryDir dir;

private:
    QByteArray saved_;
    bool hadSaved_ = false;
};
