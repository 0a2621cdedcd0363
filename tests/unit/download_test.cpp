// Downloads of http command lines against a small HTTP server inside the test.
#include <gtest/gtest.h>

#include <memory>

#include <QCoreApplication>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

#include "manager/download.h"

namespace {

// Answers each request with the canned response of its path; paths without one get no answer.
class TinyHttpServer {
public:
    // Listening without a port lets the system choose a free one on loopback, and url() reads it
    // back through serverPort.
    TinyHttpServer() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
    }
    // A later set for the same path replaces the earlier response.
    void set(const QByteArray& path, const QByteArray& response) { responses_[path] = response; }
    QString url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }

private:
    // Every pending connection is taken. Each socket's bytes are collected until the blank line
    // ending the headers arrives, and the path is the second space-separated word of the request
    // line. A known path gets its whole canned response and the socket is then closed. An unknown
    // path gets nothing and stays open, which is how "/silent" runs into the timeout.
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                request_[socket] += socket->readAll();
                if (!request_[socket].contains("\r\n\r\n")) return;
                const QByteArray path = request_[socket].split(' ').value(1);
                if (!responses_.contains(path)) return;
                socket->write(responses_[path]);
                socket->disconnectFromHost();
            });
        }
    }
    QTcpServer server_;
    QHash<QByteArray, QByteArray> responses_;
    // Partial request bytes per socket, kept until the header block is complete.
    QHash<QTcpSocket*, QByteArray> request_;
};

// The reply is built as the status line, a Content-Length matching the body, Connection: close,
// any extra header lines (each ending in CRLF), a blank line and the body.
QByteArray Response(const char* status, const QByteArray& body, const char* extra = "") {
    return QByteArray("HTTP/1.1 ") + status +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" +
           extra + "\r\n" + body;
}

// Creates a QCoreApplication only when none exists, because Qt networking needs one. argc_ and
// argv_ are declared before app_, so they are destroyed after it. Qt requires argc and argv to
// stay valid for the application's whole life.
class Download : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(argc_, argv_);
        server_ = std::make_unique<TinyHttpServer>();
        // CRLF line ends and non-ASCII UTF-8 in the body let the comparison prove that the bytes
        // arrive unchanged.
        const QByteArray script = "Let>a=1\r\nMessage>Grüße €\r\n";
        server_->set("/ok.scp", Response("200 OK", script));
        server_->set("/moved", Response("302 Found", "", "Location: /ok.scp\r\n"));
        server_->set("/missing", Response("404 Not Found", "no such script here"));
        server_->set("/big", Response("200 OK", QByteArray(5000, 'x')));
        // No Content-Length is sent here, so the size limit can only be enforced while the body is
        // being read.
        server_->set("/bigunsized",
                     "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + QByteArray(5000, 'y'));
        script_ = script;
    }
    int argc_ = 1;
    char name_[16] = "unit_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
    std::unique_ptr<TinyHttpServer> server_;
    QByteArray script_;
};

// "/moved" answers 302 with a Location header. Following it must yield the same body and a final
// status of 200.
TEST_F(Download, BodyComesWholeAndRedirectsAreFollowed) {
    for (const char* path : {"/ok.scp", "/moved"}) {
        SCOPED_TRACE(path);
        const DownloadResult r = DownloadScript(server_->url(path));
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.data, script_);
        EXPECT_EQ(r.httpStatus, 200);
    }
}

// A 404 is a failure with empty data. serverResponse still carries the status and the server's
// body text for showing to the user.
TEST_F(Download, FailuresCarryTheServersText) {
    const DownloadResult r = DownloadScript(server_->url("/missing"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.httpStatus, 404);
    EXPECT_TRUE(r.data.isEmpty());
    EXPECT_TRUE(r.serverResponse.contains(QStringLiteral("404"))) << r.serverResponse.toStdString();
    EXPECT_TRUE(r.serverResponse.contains(QStringLiteral("no such script here")));
}

// With a 1000-byte limit, both 5000-byte bodies are too large, whether or not they declare a size.
// "/silent" never answers, so the 300 ms timeout ends the request. An ftp address is refused
// before any connection is made.
TEST_F(Download, LimitsAndBadAddressesFail) {
    DownloadLimits small;
    small.maxBytes = 1000;
    small.timeoutMs = 300;
    const struct {
        QString address;
        const char* errorPart;
    } cases[] = {
        {server_->url("/big"), "larger"},
        {server_->url("/bigunsized"), "larger"},
        {server_->url("/silent"), "No answer"},
        {QStringLiteral("ftp://127.0.0.1/a.scp"), "Not an http"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const DownloadResult r = DownloadScript(c.address, small);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.data.isEmpty());
        EXPECT_TRUE(r.error.contains(QLatin1String(c.errorPart))) << r.error.toStdString();
    }
}

TEST_F(Download, NoServerIsAnError) {
    // A port is bound and then released, so nothing listens on it and the connection is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    const DownloadResult r = DownloadScript(QStringLiteral("http://127.0.0.1:%1/a").arg(port));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    // The question is the failure text and the offer to view the response, joined by CRLF.
    EXPECT_EQ(RetrieveFailedQuestion(QStringLiteral("http://h/a")),
              QStringLiteral("Unable to retrieve http://h/a\r\nView server response?"));
}

}  // namespace
