// Helpers for tests of commands that start system programs: an environment variable set for
// the length of a test, stub programs in a temporary folder put on PATH, and the children of
// this process.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QThread>
#include <cstdint>

// Sets (or, with a null value, removes) an environment variable until the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), saved_(qgetenv(name)), hadSaved_(qEnvironmentVariableIsSet(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv() {
        if (hadSaved_)
            qputenv(name_, saved_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    QByteArray saved_;
    bool hadSaved_;
};

// A folder of stub programs (shell scripts).
class StubFolder {
public:
    QString path() const { return dir_.path(); }
    // Writes an executable shell script of that name; returns its path.
    QString add(const QString& name, const QString& body) const {
        const QString file = dir_.filePath(name);
        QFile out(file);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(QByteArray("#!/bin/sh\n") + body.toLocal8Bit() + '\n');
        out.close();
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file;
    }
    // PATH with this folder first (or alone).
    QByteArray pathFirst() const { return QFile::encodeName(path()) + ':' + qgetenv("PATH"); }
    QByteArray pathAlone() const { return QFile::encodeName(path()); }

private:
    QTemporaryDir dir_;
};

// The contents of a file once it exists and holds a whole line (a stub writes it), waiting at
// most timeoutMs; empty when it never appeared.
inline QString WaitForFile(const QString& path, int timeoutMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray data = file.readAll();
            if (data.endsWith('\n')) return QString::fromLocal8Bit(data);
        }
        QThread::msleep(5);
    }
    return {};
}

// Live children of this process whose command name is comm.
inline QList<std::int64_t> ChildrenNamed(const QByteArray& comm) {
    QList<std::int64_t> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool ok = false;
        const std::int64_t pid = entry.toLongLong(&ok);
        if (!ok) continue;
        QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray stat = file.readAll();
        const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < open) continue;
        const QList<QByteArray> f = stat.mid(close + 2).split(' ');
        if (f.size() > 1 && f[0] != "Z" && f[1].toLongLong() == ::getpid() &&
            stat.mid(open + 1, close - open - 1) == comm)
            out << pid;
    }
    return out;
}

// Kills the children of that name (tests clean up the programs they left running).
inline void KillChildrenNamed(const QByteArray& comm) {
    for (const std::int64_t pid : ChildrenNamed(comm))
        ::kill(pid_t(pid), SIGKILL);
}
