// The optional server plug-in "tlServer.so", looked up through the library path. It exports
//   void INITIALIZE(const char* port, const char* password, const char* socketPath);
//   void TERMINATE();
// port and password are the ServerPort and ServerPass settings as Windows-1252 texts; the socket
// path (file-system bytes) is the instance channel through which the plug-in asks for runs. An
// absent plug-in, or one without both exports, is silently ignored.
#pragma once

#include <QString>

inline constexpr char kServerPluginName[] = "tlServer.so";

class ServerPlugin {
public:
    // libraryName: a bare name is looked up as the system looks up libraries.
    explicit ServerPlugin(const QString& libraryName = QString::fromLatin1(kServerPluginName));
    ~ServerPlugin();  // terminates an initialised plug-in, then unloads it
    ServerPlugin(const ServerPlugin&) = delete;
    ServerPlugin& operator=(const ServerPlugin&) = delete;

    // Loads the library and takes its exports; false when it is absent or lacks one.
    bool load();
    bool loaded() const { return initialize_ != nullptr; }
    // Calls INITIALIZE; remembers port and password for reinitialize.
    bool initialize(const QString& port, const QString& password, const QString& socketPath);
    // TERMINATE and INITIALIZE again with a new socket path (the window was recreated).
    bool reinitialize(const QString& socketPath);
    // Calls TERMINATE when initialised.
    void terminate();

private:
    using InitializeFn = void (*)(const char*, const char*, const char*);
    using TerminateFn = void (*)();

    QString libraryName_;
    void* handle_ = nullptr;
    InitializeFn initialize_ = nullptr;
    TerminateFn terminate_ = nullptr;
    bool initialized_ = false;
    QString port_;
    QString password_;
};
