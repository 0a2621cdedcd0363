/*
 * Runs the per-user local-socket channel. The server takes a file lock beside the socket path and
 * listens. It checks each peer's uid, reads one length-prefixed request per connection, serves it
 * from a posted call, and writes one reply before closing. The client connects, writes one request
 * and waits in a nested event loop for the reply. Both sides reach the same path through
 * InstanceSocketPath, which creates or checks two private folders. The server keeps each open
 * connection in a map keyed by a rising id. Socket signals, the read timer and drop all look the
 * connection up by that id, so a late signal for a dropped connection finds nothing and returns.
 */
#include "manager/instancechannel.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

namespace {

// More connections than this at once are refused, so a flood cannot exhaust descriptors.
constexpr size_t kMaxConnections = 32;

// Reads errno at call time, so it must run before any other call that could change errno.
QString ErrnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Sets the optional error text and yields false, so callers can write return Fail(...) in one
// step.
bool Fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

bool EnsurePrivateFolder(const QString& path, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    // EEXIST is tolerated so an existing folder falls through to the same checks as a freshly made
    // one.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return Fail(error, path + QStringLiteral(": ") + ErrnoText());
    struct stat st {};
    // lstat, not stat, so a symbolic link at path is seen as a link and fails the folder test
    // instead of being followed.
    if (::lstat(name.constData(), &st) != 0)
        return Fail(error, path + QStringLiteral(": ") + ErrnoText());
    if (!S_ISDIR(st.st_mode)) return Fail(error, path + QStringLiteral(" is not a folder"));
    if (st.st_uid != ::getuid())
        return Fail(error, path + QStringLiteral(" belongs to another user"));
    // The 07777 mask keeps the setuid, setgid and sticky bits too, so only exactly 0700 passes;
    // 0750 or 01700 both fail.
    if ((st.st_mode & 07777) != 0700)
        return Fail(error, path + QStringLiteral(" is open to other users"));
    return true;
}

QString InstanceSocketPath(const QString& channel, QString* error) {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset, relative or missing runtime folder falls back to a per-uid folder under /tmp,
    // which must itself pass the private-folder checks.
    if (base.isEmpty() || !QDir::isAbsolutePath(base) || !QFileInfo(base).isDir()) {
        base = QStringLiteral("/tmp/taskloom-%1").arg(::getuid());
        if (!EnsurePrivateFolder(base, error)) return {};
    }
    const QString folder = base + QStringLiteral("/taskloom");
    if (!EnsurePrivateFolder(folder, error)) return {};
    const QString path = folder + u'/' + channel;
    // sun_path is a fixed char array that also needs room for the terminating NUL, so the encoded
    // path must be strictly shorter than its size; with Linux's 108 bytes that allows at most 107.
    if (QFile::encodeName(path).size() >= qsizetype(sizeof(sockaddr_un::sun_path))) {
        Fail(error, path + QStringLiteral(": socket path too long"));
        return {};
    }
    return path;
}

// ---- server ----

struct InstanceServer::Connection {
    // QPointer turns null once Qt deletes the socket, which readFrom, serve and drop test before
    // touching it.
    QPointer<QLocalSocket> socket;
    // Bytes received but not yet forming a whole frame; TakeInstanceFrame consumes from its front.
    QByteArray buffer;
    // Started on accept; its timeout drops a peer that has not completed a frame within
    // readTimeoutMs_.
    QTimer readTimer;
    bool taken = false;  // the request is whole; nothing more is read
};

// servedUid_ starts as the process's own uid and log_ as qWarning; both setters replace them.
InstanceServer::InstanceServer(const QString& channel, InstanceHandlers handlers, QObject* parent)
    : QObject(parent),
      channel_(channel),
      handlers_(std::move(handlers)),
      servedUid_(::getuid()),
      log_([](const QString& text) { qWarning("%s", qUtf8Printable(text)); }) {}

InstanceServer::~InstanceServer() {
    // Taking the map out and disconnecting each socket before abort keeps the disconnected signal
    // from reaching drop() on this object while it is being destroyed.
    const auto connections = std::move(connections_);
    // A moved-from map has no guaranteed content, so it is cleared explicitly.
    connections_.clear();
    for (const auto& [id, connection] : connections) {
        if (!connection->socket) continue;
        disconnect(connection->socket, nullptr, this, nullptr);
        connection->socket->abort();
    }
    delete server_;  // closing removes the socket file
    // Closing the descriptor releases the flock, which lets the next instance take the channel.
    if (lockFd_ >= 0) ::close(lockFd_);
}

InstanceServer::ListenResult InstanceServer::listen(QString* error) {
    // An empty path means the folders failed their checks; error already holds the reason.
    path_ = InstanceSocketPath(channel_, error);
    if (path_.isEmpty()) return ListenResult::Failed;
    // The lock is the instance's "named mutex": held while the server lives, released by the
    // system when the process dies, so a socket file without a lock holder is stale.
    const QByteArray lockName = QFile::encodeName(path_ + QStringLiteral(".lock"));
    // O_NOFOLLOW refuses a symbolic link at the lock path; O_CLOEXEC keeps the descriptor, and
    // with it the lock, out of child processes.
    lockFd_ = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Fail runs for its side effect and the comma operator yields Failed.
    if (lockFd_ < 0) return Fail(error, ErrnoText()), ListenResult::Failed;
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK from a non-blocking flock means another live process holds the lock; any
        // other errno is reported as itself.
        const bool held = errno == EWOULDBLOCK;
        Fail(error, held ? QStringLiteral("another instance runs") : ErrnoText());
        ::close(lockFd_);
        lockFd_ = -1;
        return held ? ListenResult::AlreadyRunning : ListenResult::Failed;
    }
    const QByteArray socketName = QFile::encodeName(path_);
    struct stat st {};
    // Holding the lock here means a socket file still present was left by a dead process, so it is
    // unlinked; anything other than a socket at the path is refused.
    if (::lstat(socketName.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return Fail(error, path_ + QStringLiteral(" is not a socket")), ListenResult::Failed;
        ::unlink(socketName.constData());
    }
    server_ = new QLocalServer;
    // UserAccessOption restricts the socket file to the owning user, on top of the private folder
    // and the per-peer uid check.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path_)) {
        Fail(error, server_->errorString());
        ::close(lockFd_);
        lockFd_ = -1;
        return ListenResult::Failed;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] { acceptConnections(); });
    return ListenResult::Listening;
}

void InstanceServer::acceptConnections() {
    // One newConnection signal may cover several queued connections, so all pending ones are
    // drained.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // SO_PEERCRED gives the uid of the process at the other end; a failed query or any other
        // uid gets a Refused reply and is never added to the map.
        ucred peer{};
        socklen_t length = sizeof peer;
        const int fd = int(socket->socketDescriptor());
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
            peer.uid != servedUid_) {
            report(QStringLiteral("Instance channel: refused a peer of user %1").arg(peer.uid));
            replyAndClose(socket, {InstanceStatus::Refused, QStringLiteral("not your instance")});
            continue;
        }
        // The limit counts only accepted connections still in the map.
        if (connections_.size() >= kMaxConnections) {
            report(QStringLiteral("Instance channel: too many connections"));
            replyAndClose(socket, {InstanceStatus::Refused, QStringLiteral("busy")});
            continue;
        }
        // Ids only grow, so a signal or timer still carrying a dropped connection's id can never
        // reach a newer connection.
        const quint64 id = nextId_++;
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        // Qt stops reading from a peer whose unread data fills this, so a peer that keeps
        // sending while its request is served cannot grow our memory.
        socket->setReadBufferSize(64 * 1024);
        connections_[id] = connection;
        // The lambdas capture the id, not the socket, so each looks the connection up again and
        // does nothing once it has been dropped.
        connect(socket, &QLocalSocket::readyRead, this, [this, id] { readFrom(id); });
        connect(socket, &QLocalSocket::disconnected, this, [this, id] { drop(id); });
        connection->readTimer.setSingleShot(true);
        connect(&connection->readTimer, &QTimer::timeout, this, [this, id] {
            report(QStringLiteral("Instance channel: a peer sent no whole request in time"));
            drop(id);
        });
        connection->readTimer.start(readTimeoutMs_);
        // Data may have arrived before the readyRead connection existed, so whatever is already
        // buffered is read at once.
        if (socket->bytesAvailable() > 0) readFrom(id);
    }
}

void InstanceServer::readFrom(quint64 id) {
    const auto it = connections_.find(id);
    // taken stops further reads once a request is whole or refused; later bytes from the same peer
    // stay unread.
    if (it == connections_.end() || it->second->taken || !it->second->socket) return;
    Connection& c = *it->second;
    // For example a prefix 00 00 00 08 followed by 3 payload bytes gives NeedMore; the next 5
    // bytes complete the 8-byte frame.
    c.buffer += c.socket->readAll();
    QByteArray payload;
    switch (TakeInstanceFrame(c.buffer, &payload)) {
        case FrameState::NeedMore:
            return;
        // TooLarge is known from the prefix alone, so the peer is refused without waiting for its
        // payload.
        case FrameState::TooLarge:
            report(QStringLiteral("Instance channel: refused an oversize request"));
            c.taken = true;
            replyAndClose(c.socket, {InstanceStatus::Refused, QStringLiteral("request too large")});
            return;
        case FrameState::Complete:
            break;
    }
    c.taken = true;
    // Stopping the timer here means a long-running handler is not cut off by the read timeout.
    c.readTimer.stop();
    // The payload is already copied out; the shared_ptr captured by the posted call below keeps
    // this Connection alive even after drop() erases it from the map.
    c.buffer.clear();
    // Served from the event loop, outside the socket's signal, so a handler that runs a macro
    // (and with it the event loop) never has the socket's own code below it on the stack.
    // A request that arrived whole is served even when its peer leaves before the answer.
    QTimer::singleShot(0, this,
                       [this, connection = it->second, payload] { serve(connection, payload); });
}

void InstanceServer::serve(std::shared_ptr<Connection> connection, const QByteArray& payload) {
    const InstanceRequest request = ParseInstanceRequest(payload);
    // Invalid requests still go through dispatch, so the peer gets a Refused reply naming the
    // reason.
    if (request.kind == InstanceRequestKind::Invalid)
        report(
            QStringLiteral("Instance channel: refused a malformed request (%1)").arg(request.text));
    // A handler may destroy this server during its nested event processing; the QPointer detects
    // that before any member is touched.
    QPointer<InstanceServer> self(this);
    const InstanceReply reply = dispatch(request);
    if (!self) return;  // a handler ended the server
    // The socket may have gone while the handler ran, in which case the reply is not sent.
    if (connection->socket) replyAndClose(connection->socket, reply);
}

InstanceReply InstanceServer::dispatch(const InstanceRequest& request) {
    const InstanceReply notServed{InstanceStatus::Refused, QStringLiteral("not served here")};
    const InstanceReply done{InstanceStatus::Ok, QString()};
    // Any exception from a handler becomes an Error reply, so none propagates out of serve into
    // the event loop.
    try {
        switch (request.kind) {
            case InstanceRequestKind::Invalid:
                return {InstanceStatus::Refused,
                        QStringLiteral("malformed request: ") + request.text};
            case InstanceRequestKind::Activate:
                if (!handlers_.activate) return notServed;
                handlers_.activate();
                return done;
            case InstanceRequestKind::Reread:
                if (!handlers_.reread) return notServed;
                handlers_.reread();
                return done;
            case InstanceRequestKind::StopScheduler:
                if (!handlers_.stopScheduler) return notServed;
                handlers_.stopScheduler();
                return done;
            case InstanceRequestKind::StartScheduler:
                if (!handlers_.startScheduler) return notServed;
                handlers_.startScheduler(request.text);
                return done;
            case InstanceRequestKind::Run: {
                if (!handlers_.run) return notServed;
                const RunOutcome outcome = handlers_.run(request.text);
                if (!outcome.found)
                    return {InstanceStatus::NotFound,
                            QCoreApplication::translate("Instance",
                                                        "Macro in Command Line Does Not Exist")};
                return {InstanceStatus::Ok, outcome.result + QStringLiteral("  ")};
            }
        }
    } catch (const std::exception& e) {
        return {InstanceStatus::Error, QString::fromLocal8Bit(e.what())};
    } catch (...) {
        return {InstanceStatus::Error, QStringLiteral("the request failed")};
    }
    // Reached only for a kind outside the listed enumerators, since every case returns.
    return {InstanceStatus::Error, QString()};
}

void InstanceServer::replyAndClose(QLocalSocket* socket, const InstanceReply& reply) {
    // Only a connected socket gets the reply; disconnectFromServer waits for pending writes before
    // closing.
    if (socket->state() == QLocalSocket::ConnectedState) {
        socket->write(EncodeInstanceFrame(FormatInstanceReply(reply)));
        socket->disconnectFromServer();  // after the reply has been written
    }
    // A socket already unconnected is deleted now; otherwise deletion waits for its disconnect.
    if (socket->state() == QLocalSocket::UnconnectedState) {
        socket->deleteLater();
    } else {
        // With the socket as context object, both this connection and the abort timer vanish if
        // the socket is deleted first.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that does not read its reply cannot hold the socket for ever.
        QTimer::singleShot(readTimeoutMs_, socket, [socket] { socket->abort(); });
    }
}

// Reached from a disconnect or the read timeout; an id already removed returns at once, so both
// firing for one connection does nothing the second time.
void InstanceServer::drop(quint64 id) {
    const auto it = connections_.find(id);
    if (it == connections_.end()) return;
    // The local copy keeps the Connection, and so its readTimer, alive after erasing, since this
    // call may come from that timer's own timeout.
    const std::shared_ptr<Connection> connection = it->second;
    connections_.erase(it);
    connection->readTimer.stop();
    if (connection->socket) {
        connection->socket->abort();
        // deleteLater rather than delete, since drop may run inside one of the socket's own
        // signals.
        connection->socket->deleteLater();
    }
}

void InstanceServer::report(const QString& text) {
    if (log_) log_(text);
}

// ---- client ----

InstanceReply InstanceClient::send(const InstanceRequest& request) const {
    QString error;
    const QString path = InstanceSocketPath(channel_, &error);
    // Same path and folder checks as the server; failing them is reported as no instance.
    if (path.isEmpty()) return {InstanceStatus::NoInstance, error};
    QLocalSocket socket;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QByteArray buffer;
    QByteArray payload;
    // complete means a whole reply frame was taken; failed means the reply announced a length over
    // the limit.
    bool complete = false;
    bool failed = false;
    // The timer bounds connection and reply together; on timeout the loop just quits and the flags
    // below decide the result.
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The request is written only once the connection is made.
    QObject::connect(&socket, &QLocalSocket::connected, &loop,
                     [&] { socket.write(EncodeInstanceFrame(FormatInstanceRequest(request))); });
    QObject::connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        buffer += socket.readAll();
        const FrameState state = TakeInstanceFrame(buffer, &payload);
        if (state == FrameState::NeedMore) return;
        complete = state == FrameState::Complete;
        failed = !complete;
        loop.quit();
    });
    // Errors after connecting are left to the readyRead and disconnected paths; an error while
    // connecting ends the wait.
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, [&] {
        if (socket.state() != QLocalSocket::ConnectedState) loop.quit();
    });
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    timer.start(timeoutMs_);
    socket.connectToServer(path);
    // connectToServer can fail at once, leaving the socket unconnected, and then the loop is not
    // entered.
    if (socket.state() != QLocalSocket::UnconnectedState) loop.exec();
    timer.stop();
    // The disconnect may quit the loop before readyRead handled a reply the server wrote just
    // before closing, so any unread bytes are taken here.
    if (!complete && !failed && socket.bytesAvailable() > 0) {
        buffer += socket.readAll();
        complete = TakeInstanceFrame(buffer, &payload) == FrameState::Complete;
    }
    const QLocalSocket::LocalSocketError socketError = socket.error();
    socket.abort();
    if (complete) return ParseInstanceReply(payload);
    if (failed) return {InstanceStatus::Error, QStringLiteral("reply too large")};
    // A missing socket file or one nobody listens on means no instance; any other ending, a
    // timeout included, is NoReply.
    if (socketError == QLocalSocket::ServerNotFoundError ||
        socketError == QLocalSocket::ConnectionRefusedError)
        return {InstanceStatus::NoInstance, QStringLiteral("no instance runs")};
    return {InstanceStatus::NoReply, QStringLiteral("no reply")};
}
