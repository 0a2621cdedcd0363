#include "manager/serverplugin.h"

#include <dlfcn.h>

#include <QFile>

#include "platform/textcodec.h"

ServerPlugin::ServerPlugin(const QString& libraryName) : libraryName_(libraryName) {}

ServerPlugin::~ServerPlugin() {
    terminate();
    // The plug-in's code must not be unmapped while a thread of its own may still run it, so it
    // is told to end first; a plug-in that was never initialised has nothing running.
    if (handle_) ::dlclose(handle_);
}

bool ServerPlugin::load() {
    if (handle_) return loaded();
    handle_ = ::dlopen(QFile::encodeName(libraryName_).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return false;
    initialize_ = reinterpret_cast<InitializeFn>(::dlsym(handle_, "INITIALIZE"));
    terminate_ = reinterpret_cast<TerminateFn>(::dlsym(handle_, "TERMINATE"));
    if (!initialize_ || !terminate_) {
        initialize_ = nullptr;
        terminate_ = nullptr;
        ::dlclose(handle_);
        handle_ = nullptr;
    }
    return loaded();
}

bool ServerPlugin::initialize(const QString& port, const QString& password,
                              const QString& socketPath) {
    if (!loaded()) return false;
    port_ = port;
    password_ = password;
    const QByteArray portText = EncodeWindows1252(port);
    const QByteArray passwordText = EncodeWindows1252(password);
    const QByteArray pathText = QFile::encodeName(socketPath);
    initialize_(portText.constData(), passwordText.constData(), pathText.constData());
    initialized_ = true;
    return true;
}

bool ServerPlugin::reinitialize(const QString& socketPath) {
    if (!loaded()) return false;
    terminate();
    return initialize(port_, password_, socketPath);
}

void ServerPlugin::terminate() {
    if (!initialized_) return;
    initialized_ = false;
    terminate_();
}
