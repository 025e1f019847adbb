// The version request over real HTTP against a server of the test on 127.0.0.1.
#include "app/ui/HttpGetterQt.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

namespace fabricor {
namespace {

// A tiny HTTP server on 127.0.0.1: reads one request head per connection, remembers it, and
// answers as told.
class TinyHttpServer : public QObject {
public:
    // Answer replies with the set status and body; NeverAnswer keeps the connection open and
    // silent; CloseAtOnce drops the connection; Endless streams a body that never ends.
    enum class Mode { Answer, NeverAnswer, CloseAtOnce, Endless };

    // Port 0 lets the system pick a free port, and base() reports it; failing to listen throws,
    // which ends the test.
    TinyHttpServer() {
        if (!m_server.listen(QHostAddress(QHostAddress::LocalHost), 0)) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        // One signal can stand for several connections, so the loop takes every pending one and
        // gives each its own read handler.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_sockets.push_back(socket);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
            }
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    // These settings are read anew for every request, so a test may set them after construction
    // and before it fetches.
    Mode mode = Mode::Answer;
    QByteArray status = "200 OK";
    QByteArray body;
    QByteArray extraHeaders;
    // Only the request heads are kept; a request body is never read.
    QList<QByteArray> requests; // the heads received, one per request

private:
    // Data can arrive in pieces, so each socket has its own buffer, which grows until the blank
    // line that ends the head.
    void onRead(QTcpSocket* socket) {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const auto end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        // The head is stored without its blank line, and the buffer is cleared so that a second
        // request on the same connection starts fresh.
        requests.push_back(buffer.left(end));
        buffer.clear();
        switch (mode) {
        case Mode::NeverAnswer:
            return;
        case Mode::CloseAtOnce:
            socket->close();
            return;
        case Mode::Answer:
            // The reply has a length and is followed by a disconnect; extraHeaders must end each
            // of its lines with CRLF.
            socket->write("HTTP/1.0 " + status + "\r\nContent-Type: text/html\r\n" + extraHeaders +
                          "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->disconnectFromHost();
            return;
        case Mode::Endless: {
            // A reply without a length that never ends: the client must stop reading on its own.
            socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nVER. 1.002");
            // The timer is a child of the socket, so it stops when the socket goes away; every
            // millisecond it sends 4096 more blanks.
            auto* pump = new QTimer(socket);
            connect(pump, &QTimer::timeout, socket, [socket] { socket->write(QByteArray(4096, ' ')); });
            pump->start(1);
            return;
        }
        }
    }

    QTcpServer m_server;
    QList<QTcpSocket*> m_sockets;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

class HttpGetterTest : public ::testing::Test {
protected:
    // The proxy settings are global to the application, so they are set before each test and every
    // request goes straight to 127.0.0.1.
    void SetUp() override {
        // Only loopback, never through a proxy.
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }

    // Runs one GET and waits for its answer (at most `waitMs`).
    static std::optional<std::string> fetch(HttpGetterQt& getter, const std::string& target,
                                            int waitMs = 5000) {
        // Stays empty if no answer comes within waitMs; the loop ends either from the callback or
        // from the timer.
        std::optional<std::string> result;
        QEventLoop loop;
        getter.get(target, [&](std::string body) {
            result = std::move(body);
            loop.quit();
        });
        EXPECT_FALSE(result.has_value()) << "the answer must come from the event loop, not from get()";
        // Guards against a hang: without an answer the loop still quits, and the empty result
        // fails the comparison.
        QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
        loop.exec();
        return result;
    }
};

TEST_F(HttpGetterTest, AsksTheVersionServiceWithoutCookiesAndReadsTheReply) {
    TinyHttpServer server;
    server.body = "VER. 1.002";
    // The server sets a cookie, so the second request would carry it if the getter stored cookies.
    server.extraHeaders = "Set-Cookie: session=abc; Path=/\r\n";
    HttpGetterQt getter(server.base());

    const auto target = versionRequestTarget("CFZ4R09");
    EXPECT_EQ(fetch(getter, target), std::optional<std::string>("VER. 1.002"));
    EXPECT_EQ(fetch(getter, target), std::optional<std::string>("VER. 1.002"));
    ASSERT_EQ(server.requests.size(), 2);
    for (const QByteArray& head : server.requests) {
        const QList<QByteArray> lines = head.split('\n');
        // The line is trimmed because splitting at LF leaves the CR at its end.
        EXPECT_EQ(lines.front().trimmed(), "GET /home/download/GetversionSW.asp?nomesw=CFZ4R09 HTTP/1.1");
        // The leading newline makes only a header name at the start of a line match, never text
        // inside another header.
        EXPECT_FALSE(head.toLower().contains("\ncookie:"))
            << head.toStdString(); // the cookie is not sent back
        EXPECT_TRUE(head.toLower().contains("\nconnection: close")) << head.toStdString();
    }
    // After the answer has been delivered, nothing may remain pending.
    EXPECT_FALSE(getter.pending());
}

TEST_F(HttpGetterTest, FailuresGiveAnEmptyReplyAndNoNewVersion) {
    struct Case {
        const char* name;
        TinyHttpServer::Mode mode;
        QByteArray status;
        QByteArray body;
        bool newer;
    };
    const Case cases[] = {
        {"newer", TinyHttpServer::Mode::Answer, "200 OK", "VER. 1.002\r\n", true},
        {"equal", TinyHttpServer::Mode::Answer, "200 OK", "VER. 1.001", false},
        {"unknown", TinyHttpServer::Mode::Answer, "200 OK", "VER. 0.000", false},
        {"server error", TinyHttpServer::Mode::Answer, "500 Internal Server Error", "VER. 9.999", false},
        {"not found", TinyHttpServer::Mode::Answer, "404 Not Found", "VER. 9.999", false},
        {"closed without reply", TinyHttpServer::Mode::CloseAtOnce, "", "", false},
    };
    // A default state is used, so its program code and version are what the request sends and what
    // the reply is compared with.
    SharedState state;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server for each case keeps the request counts of the cases apart.
        TinyHttpServer server;
        server.mode = c.mode;
        server.status = c.status;
        server.body = c.body;
        HttpGetterQt getter(server.base());
        std::optional<bool> result;
        QEventLoop loop;
        requestVersionCheck(getter, state, [&](bool newer) {
            result = newer;
            loop.quit();
        });
        // The five-second guard keeps a missing answer from blocking; the assertion that follows
        // then fails.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.newer);
        // The network access sends a request once more when the server closed without a reply.
        EXPECT_GE(server.requests.size(), 1);
        EXPECT_LE(server.requests.size(), 2);
    }
}

// A 500 status with a version in the body must give an empty reply, so that an error page can
// never report a version.
TEST_F(HttpGetterTest, ErrorStatusBodyIsNotPassedOn) {
    TinyHttpServer server;
    server.status = "500 Internal Server Error";
    server.body = "VER. 9.999";
    HttpGetterQt getter(server.base());
    EXPECT_EQ(fetch(getter, "/x"), std::optional<std::string>(""));
}

// The probe server takes a free port and closes it when its scope ends, so the getter then
// connects to a port with no listener.
TEST_F(HttpGetterTest, ClosedPortGivesAnEmptyReply) {
    QString base;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress(QHostAddress::LocalHost), 0));
        base = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    } // the port is closed again
    HttpGetterQt getter(base);
    EXPECT_EQ(fetch(getter, versionRequestTarget("CFZ4R09")), std::optional<std::string>(""));
}

TEST_F(HttpGetterTest, AServerThatNeverAnswersEndsAtTheTimeLimit) {
    TinyHttpServer server;
    server.mode = TinyHttpServer::Mode::NeverAnswer;
    // The second argument is the time limit in milliseconds; the elapsed bounds allow some slack
    // below 300 ms and stay far below fetch's 10-second wait.
    HttpGetterQt getter(server.base(), 300);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(fetch(getter, "/x", 10000), std::optional<std::string>(""));
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(getter.pending());
    // Exactly one request reached the server, so the getter does not retry after the time limit.
    EXPECT_EQ(server.requests.size(), 1);
}

TEST_F(HttpGetterTest, AnOversizeReplyIsCutAtTheLimit) {
    TinyHttpServer server;
    server.mode = TinyHttpServer::Mode::Endless;
    // The third argument is the size limit in bytes; the body must be cut at 1024 long before the
    // five-second time limit is reached.
    HttpGetterQt getter(server.base(), 5000, 1024);
    const auto body = fetch(getter, "/x");
    ASSERT_TRUE(body.has_value()) << "an endless reply must not run into the time limit";
    EXPECT_EQ(body->size(), 1024u);
    // The cut body starts with the version text sent before the blanks, and Check_Version trims
    // the trailing blanks, so it still finds 1.002 to be newer.
    EXPECT_EQ(body->substr(0, 10), "VER. 1.002");
    EXPECT_TRUE(Check_Version(*body));
    EXPECT_FALSE(getter.pending());
}

TEST_F(HttpGetterTest, ACancelledRequestNeverAnswers) {
    TinyHttpServer server;
    server.body = "VER. 1.002";
    HttpGetterQt getter(server.base());
    bool answered = false;
    // No event loop runs here, so the request is still open when pending() is checked.
    getter.get("/x", [&](std::string) { answered = true; });
    EXPECT_TRUE(getter.pending());
    getter.cancel();
    EXPECT_FALSE(getter.pending());
    // Runs the event loop for 300 ms so that the server's answer has time to arrive; the cancelled
    // callback must still never run.
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(answered);

    // A new request after a cancelled one works normally.
    EXPECT_EQ(fetch(getter, "/x"), std::optional<std::string>("VER. 1.002"));
}

} // namespace
} // namespace fabricor
