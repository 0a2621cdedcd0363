// The per-user instance channel: a local socket in a private folder through which a second
// start, `taskloom --remote` and the scheduler service reach the running program. Only peers
// of the same user are served. Messages and framing: instancerequest.h.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include <QObject>
#include <QString>

#include "manager/instancerequest.h"

class QLocalServer;
class QLocalSocket;

inline constexpr char kApplicationChannel[] = "TLoom_Single_Instance";
inline constexpr char kSchedulerChannel[] = "TASKLOOM_SCHEDULER";

// Creates the folder with mode 0700, or checks that an existing one is a real folder (no link)
// owned by us with exactly that mode. Fails with the reason otherwise.
bool EnsurePrivateFolder(const QString& path, QString* error = nullptr);
// The socket path of a channel: $XDG_RUNTIME_DIR (else /tmp/taskloom-<uid>) + "/taskloom/" +
// channel. Empty, with the reason, when the folders are unsafe or the path is too long.
QString InstanceSocketPath(const QString& channel, QString* error = nullptr);

// What RUN's handler gives back.
struct RunOutcome {
    bool found = false;
    QString result;  // the run's result text
};

// One handler per request kind; a kind without a handler is refused ("not served here").
// Handlers run from the event loop and may themselves process events for a long time (a
// macro runs), so further requests can be served nested inside one.
struct InstanceHandlers {
    std::function<void()> activate;
    std::function<RunOutcome(const QString& commandLine)> run;
    std::function<void()> reread;
    std::function<void()> stopScheduler;  // answers only after it returned
    std::function<void(const QString& dataFolder)> startScheduler;
};

class InstanceServer : public QObject {
public:
    enum class ListenResult { Listening, AlreadyRunning, Failed };

    InstanceServer(const QString& channel, InstanceHandlers handlers, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Takes the channel: holds its lock for the server's life, removes a socket left by a dead
    // process and listens. AlreadyRunning while another live server holds the channel.
    ListenResult listen(QString* error = nullptr);
    QString socketPath() const { return path_; }

    // How long a peer may take to send its request (default 5000 ms).
    void setReadTimeout(int ms) { readTimeoutMs_ = ms; }
    // Where refusals are reported (default: qWarning).
    void setLog(std::function<void(const QString&)> log) { log_ = std::move(log); }
    // Tests: the user id whose peers are served (default: our own).
    void setServedUid(uint uid) { servedUid_ = uid; }

private:
    struct Connection;
    void acceptConnections();
    void readFrom(quint64 id);
    void serve(std::shared_ptr<Connection> connection, const QByteArray& payload);
    InstanceReply dispatch(const InstanceRequest& request);
    void replyAndClose(QLocalSocket* socket, const InstanceReply& reply);
    void drop(quint64 id);
    void report(const QString& text);

    QString channel_;
    QString path_;
    InstanceHandlers handlers_;
    QLocalServer* server_ = nullptr;
    int lockFd_ = -1;
    int readTimeoutMs_ = 5000;
    uint servedUid_;
    quint64 nextId_ = 1;
    std::map<quint64, std::shared_ptr<Connection>> connections_;
    std::function<void(const QString&)> log_;
};

// Sends one request and waits for the reply, processing events meanwhile (so a server in the
// same process still answers). Needs a QCoreApplication.
class InstanceClient {
public:
    explicit InstanceClient(const QString& channel) : channel_(channel) {}
    // The longest wait for the connection and the reply together (default 5000 ms).
    void setTimeout(int ms) { timeoutMs_ = ms; }
    InstanceReply send(const InstanceRequest& request) const;

private:
    QString channel_;
    int timeoutMs_ = 5000;
};
