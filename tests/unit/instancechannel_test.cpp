// The instance channel: its messages and frames, and a server and clients in this process.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>

#include "manager/instancechannel.h"

namespace {

using Kind = InstanceRequestKind;

// Each case pairs a payload with the kind it must parse to; text is null for payloads that must be
// rejected. The rejected ones show the grammar: exact upper-case words, no space after ACTIVATE,
// RUN needs its space, STARTSCHEDULER needs text after the colon, and an embedded NUL or malformed
// UTF-8 in the text is refused.
TEST(InstanceRequest, ParsesOnlyWellFormedRequests) {
    const struct {
        QByteArray payload;
        Kind kind;
        const char* text;
    } cases[] = {
        {"ACTIVATE", Kind::Activate, ""},
        {"REREAD", Kind::Reread, ""},
        {"STOPSCHEDULER", Kind::StopScheduler, ""},
        {"RUN Backup /x=1", Kind::Run, "Backup /x=1"},
        {"RUN Grüße /n=€", Kind::Run, "Grüße /n=€"},
        {"RUN ", Kind::Run, ""},
        {"STARTSCHEDULER:/home/me/Taskloom 12", Kind::StartScheduler, "/home/me/Taskloom 12"},
        {"STARTSCHEDULER:", Kind::Invalid, nullptr},
        {"", Kind::Invalid, nullptr},
        {"ACTIVATE ", Kind::Invalid, nullptr},
        {"activate", Kind::Invalid, nullptr},
        {"RUN", Kind::Invalid, nullptr},
        {"RUNBackup", Kind::Invalid, nullptr},
        {QByteArray("RUN a\0b", 7), Kind::Invalid, nullptr},
        {"RUN \xff\xfe", Kind::Invalid, nullptr},
        {"RUN \xc0\xaf", Kind::Invalid, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload.toStdString());
        const InstanceRequest r = ParseInstanceRequest(c.payload);
        EXPECT_EQ(r.kind, c.kind);
        // Only accepted payloads are checked both ways: formatting the parsed request must give
        // back the very same bytes, so "RUN " with empty text formats to "RUN " again.
        if (c.text) {
            EXPECT_EQ(r.text, QString::fromUtf8(c.text));
            EXPECT_EQ(FormatInstanceRequest(r), c.payload);
        }
    }
}

TEST(InstanceRequest, RepliesAndFrames) {
    const InstanceReply reply{InstanceStatus::NotFound, QStringLiteral("naïve\nline")};
    const InstanceReply back = ParseInstanceReply(FormatInstanceReply(reply));
    EXPECT_EQ(back.status, reply.status);
    EXPECT_EQ(back.text, reply.text);
    // An unknown status word and a bare "OK" with no newline and text after it both parse as
    // Error, not as a reply of their own.
    EXPECT_EQ(ParseInstanceReply("FINE\nx").status, InstanceStatus::Error);
    EXPECT_EQ(ParseInstanceReply("OK").status, InstanceStatus::Error);

    // The frame header is a four-byte big-endian length, as the next line shows: 8 bytes of
    // "ACTIVATE" give 00 00 00 08.
    QByteArray buffer = EncodeInstanceFrame("ACTIVATE") + EncodeInstanceFrame("RE");
    EXPECT_EQ(buffer.left(4), QByteArray("\0\0\0\x08", 4));
    QByteArray payload;
    // Taking a frame removes it from the buffer, so what is left is the "RE" frame, a header plus
    // 2 bytes.
    EXPECT_EQ(TakeInstanceFrame(buffer, &payload), FrameState::Complete);
    EXPECT_EQ(payload, "ACTIVATE");
    // Cutting one byte leaves the header promising 2 bytes with only "R" there, so the frame is
    // incomplete rather than malformed.
    buffer.chop(1);
    EXPECT_EQ(TakeInstanceFrame(buffer, &payload), FrameState::NeedMore);
    // 0x00100001 is 1048576 + 1 bytes; the header alone is enough to refuse it, without any
    // payload present.
    QByteArray huge("\x00\x10\x00\x01", 4);  // 1 MiB + 1
    EXPECT_EQ(TakeInstanceFrame(huge, &payload), FrameState::TooLarge);
    // A payload of exactly kMaxInstancePayload bytes is accepted, so the limit is inclusive.
    QByteArray limit = EncodeInstanceFrame(QByteArray(kMaxInstancePayload, 'a'));
    EXPECT_EQ(TakeInstanceFrame(limit, &payload), FrameState::Complete);
}

// Pumps the Qt event loop in 10 ms slices so sockets and server callbacks make progress in this
// single thread. The condition is checked once more at the end so a state reached during the last
// slice still counts as success.
bool WaitUntil(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

class InstanceChannel : public ::testing::Test {
protected:
    void SetUp() override {
        // Only one QCoreApplication may exist per process, so one is made only if no earlier test
        // made it; argc_ and argv_ are members declared before app_, so they outlive it.
        if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(argc_, argv_);
        // The old value and whether it was set at all are kept apart, so TearDown can tell an
        // unset variable from an empty one.
        oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        hadRuntime_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        // Points the runtime folder at the temporary directory, so the socket and its private
        // folder land there (the path check in RequestsReachTheirHandlers relies on this).
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        handlers_.activate = [this] { ++activations_; };
        // Every run is recorded before onRun_ is asked, so tests can count runs even when they
        // replace the outcome. A command line starting with "missing" returns a default
        // RunOutcome, which the server answers with NotFound.
        handlers_.run = [this](const QString& commandLine) {
            runs_ << commandLine;
            if (onRun_) return onRun_(commandLine);
            if (commandLine.startsWith(u"missing")) return RunOutcome{};
            return RunOutcome{true, QStringLiteral("ran ") + commandLine};
        };
    }
    void TearDown() override {
        if (hadRuntime_)
            qputenv("XDG_RUNTIME_DIR", oldRuntime_);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // returning void.
    std::unique_ptr<InstanceServer> startServer() {
        auto server = std::make_unique<InstanceServer>(QString::fromLatin1(kChannel), handlers_);
        server->setLog([this](const QString& text) { log_ << text; });
        QString error;
        EXPECT_EQ(server->listen(&error), InstanceServer::ListenResult::Listening)
            << error.toStdString();
        return server;
    }
    InstanceReply send(Kind kind, const QString& text = QString()) {
        // A new client per request, so each send is a separate connection.
        InstanceClient client{QString::fromLatin1(kChannel)};
        return client.send({kind, text});
    }
    // Sends raw bytes and reads what comes back until the server closes.
    QByteArray exchangeRaw(const QByteArray& bytes) {
        QLocalSocket socket;
        socket.connectToServer(InstanceSocketPath(QString::fromLatin1(kChannel)));
        EXPECT_TRUE(WaitUntil([&] { return socket.state() == QLocalSocket::ConnectedState; }));
        socket.write(bytes);
        QByteArray got;
        WaitUntil([&] {
            got += socket.readAll();
            return socket.state() == QLocalSocket::UnconnectedState;
        });
        return got + socket.readAll();
    }
    // Takes the frame by value because TakeInstanceFrame consumes its buffer; anything short of a
    // complete frame yields a default reply.
    static InstanceReply ReplyOf(QByteArray frame) {
        QByteArray payload;
        if (TakeInstanceFrame(frame, &payload) != FrameState::Complete) return {};
        return ParseInstanceReply(payload);
    }

    static constexpr char kChannel[] = "TLoom_Single_Instance";
    int argc_ = 1;
    char name_[16] = "unit_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
    // Removed with the fixture, together with the socket folder made inside it.
    QTemporaryDir runtime_;
    QByteArray oldRuntime_;
    bool hadRuntime_ = false;
    InstanceHandlers handlers_;
    std::function<RunOutcome(const QString&)> onRun_;
    int activations_ = 0;
    QStringList runs_;
    QStringList log_;
};

TEST_F(InstanceChannel, RequestsReachTheirHandlers) {
    const auto server = startServer();
    const InstanceReply run = send(Kind::Run, QStringLiteral("Grüße /n=€ 日本"));
    EXPECT_EQ(run.status, InstanceStatus::Ok);
    EXPECT_EQ(run.text, QStringLiteral("ran Grüße /n=€ 日本  "));
    const InstanceReply missing = send(Kind::Run, QStringLiteral("missing one"));
    EXPECT_EQ(missing.status, InstanceStatus::NotFound);
    EXPECT_EQ(missing.text, QStringLiteral("Macro in Command Line Does Not Exist"));
    EXPECT_EQ(send(Kind::Activate).status, InstanceStatus::Ok);
    EXPECT_EQ(activations_, 1);
    // This server has no scheduler handlers.
    EXPECT_EQ(send(Kind::StopScheduler).status, InstanceStatus::Refused);
    EXPECT_EQ(runs_.size(), 2);
    const QString path = server->socketPath();
    // The socket sits in a "taskloom" folder under the runtime directory, and that folder must be
    // owner-only, mode 0700.
    EXPECT_EQ(path, runtime_.path() + QStringLiteral("/taskloom/TLoom_Single_Instance"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(runtime_.path() + "/taskloom").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Each kind of bad input must still get a framed Refused reply and a log line, must never reach
// the run handler, and must leave the server able to serve the next client.
TEST_F(InstanceChannel, BadInputIsRefusedAndNeverRun) {
    const auto server = startServer();
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"invalid UTF-8", EncodeInstanceFrame("RUN \xff\xfe\xfd")},
        {"unknown kind", EncodeInstanceFrame("DELETEALL")},
        {"not framed", "GET / HTTP/1.0\r\n\r\n"},
        {"oversize", QByteArray("\x7f\xff\xff\xff", 4) + QByteArray(70000, 'R')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log_.clear();
        EXPECT_EQ(ReplyOf(exchangeRaw(c.bytes)).status, InstanceStatus::Refused);
        EXPECT_FALSE(log_.isEmpty());
    }
    EXPECT_TRUE(runs_.isEmpty());
    EXPECT_EQ(send(Kind::Run, QStringLiteral("after")).status, InstanceStatus::Ok);
}

TEST_F(InstanceChannel, SilentPeerIsDropped) {
    const auto server = startServer();
    // With a 100 ms read timeout, the half-sent frame below must make the server close the
    // connection and log it instead of waiting forever.
    server->setReadTimeout(100);
    QLocalSocket socket;
    socket.connectToServer(server->socketPath());
    socket.write(QByteArray("\0\0\0\x10RUN", 7));  // promises more than it sends
    EXPECT_TRUE(WaitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_TRUE(runs_.isEmpty());
    EXPECT_FALSE(log_.isEmpty());
}

TEST_F(InstanceChannel, OtherUsersAreRefused) {
    const auto server = startServer();
    // Pretends the server belongs to another user id, so this process's own connection must be
    // refused before any request is handled.
    server->setServedUid(::getuid() + 1);
    const InstanceReply reply = send(Kind::Run, QStringLiteral("Backup"));
    EXPECT_EQ(reply.status, InstanceStatus::Refused);
    EXPECT_TRUE(runs_.isEmpty());
    ASSERT_EQ(log_.size(), 1);
    EXPECT_TRUE(log_[0].contains(QStringLiteral("refused")));
}

TEST_F(InstanceChannel, OneServerPerChannel) {
    // Before any server listens, a client gets NoInstance rather than an error or a hang.
    EXPECT_EQ(send(Kind::Activate).status, InstanceStatus::NoInstance);
    auto first = startServer();
    InstanceServer second(QString::fromLatin1(kChannel), handlers_);
    EXPECT_EQ(second.listen(), InstanceServer::ListenResult::AlreadyRunning);
    EXPECT_EQ(send(Kind::Activate).status, InstanceStatus::Ok);  // the first still serves
    // Destroying the first server must stop it listening; otherwise the next send would not see
    // NoInstance. Two activations are counted in the end, one per server that served.
    first.reset();
    EXPECT_EQ(send(Kind::Activate).status, InstanceStatus::NoInstance);
    const auto third = startServer();
    EXPECT_EQ(send(Kind::Activate).status, InstanceStatus::Ok);
    EXPECT_EQ(activations_, 2);
}

TEST_F(InstanceChannel, StaleSocketFileIsTakenOver) {
    const QString path = InstanceSocketPath(QString::fromLatin1(kChannel));
    ASSERT_FALSE(path.isEmpty());
    // Binds a Unix socket to the channel path and closes it without listening, which leaves a
    // socket file that nobody answers.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, QFile::encodeName(path).constData());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);  // a dead process's socket: the file stays, nobody listens
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(send(Kind::Activate).status, InstanceStatus::NoInstance);
    const auto server = startServer();
    EXPECT_EQ(send(Kind::Activate).status, InstanceStatus::Ok);
}

// The outer run sends the inner request from inside its handler, so the server must serve a second
// connection while the first is still waiting for its outcome; runs_ shows outer recorded first,
// then inner.
TEST_F(InstanceChannel, RequestsNestInsideABusyHandler) {
    const auto server = startServer();
    onRun_ = [this](const QString& commandLine) {
        if (commandLine != u"outer") return RunOutcome{true, QStringLiteral("inner done")};
        // A running macro processes events: a second request is served inside this one.
        const InstanceReply inner = send(Kind::Run, QStringLiteral("inner"));
        return RunOutcome{true, QStringLiteral("outer saw ") + inner.text};
    };
    const InstanceReply reply = send(Kind::Run, QStringLiteral("outer"));
    EXPECT_EQ(reply.status, InstanceStatus::Ok);
    EXPECT_EQ(reply.text, QStringLiteral("outer saw inner done    "));
    EXPECT_EQ(runs_, (QStringList{QStringLiteral("outer"), QStringLiteral("inner")}));
}

// The client disconnects in the middle of its run; the run must still finish, its reply has
// nowhere to go, and the server must keep serving the next request.
TEST_F(InstanceChannel, PeerLeavingDuringARunIsHarmless) {
    const auto server = startServer();
    QLocalSocket peer;
    bool finished = false;
    onRun_ = [&](const QString&) {
        peer.abort();
        WaitUntil([] { return false; }, 50);  // the run goes on processing events
        finished = true;
        return RunOutcome{true, QStringLiteral("done")};
    };
    peer.connectToServer(server->socketPath());
    ASSERT_TRUE(WaitUntil([&] { return peer.state() == QLocalSocket::ConnectedState; }));
    peer.write(EncodeInstanceFrame("RUN slow"));
    EXPECT_TRUE(WaitUntil([&] { return finished; }));
    // Cleared so the next request takes the default handler path and no longer touches the aborted
    // socket.
    onRun_ = nullptr;
    EXPECT_EQ(send(Kind::Run, QStringLiteral("next")).status, InstanceStatus::Ok);
    EXPECT_EQ(runs_.size(), 2);
}

// EnsurePrivateFolder creates a missing folder and accepts it again on a second call. It rejects
// an existing folder open to others (with an error text), a symlink even when it points at a
// private folder, and a plain file.
TEST_F(InstanceChannel, FoldersMustBePrivate) {
    const QString fresh = runtime_.path() + QStringLiteral("/fresh");
    EXPECT_TRUE(EnsurePrivateFolder(fresh));
    EXPECT_TRUE(EnsurePrivateFolder(fresh));
    const QString open = runtime_.path() + QStringLiteral("/open");
    ASSERT_EQ(::mkdir(QFile::encodeName(open).constData(), 0755), 0);
    ::chmod(QFile::encodeName(open).constData(), 0755);
    QString error;
    EXPECT_FALSE(EnsurePrivateFolder(open, &error));
    EXPECT_FALSE(error.isEmpty());
    const QString link = runtime_.path() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(fresh, link));
    EXPECT_FALSE(EnsurePrivateFolder(link));
    const QString file = runtime_.path() + QStringLiteral("/file");
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_FALSE(EnsurePrivateFolder(file));
}

}  // namespace
