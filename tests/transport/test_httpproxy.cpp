// The desktop's proxy settings (here: the environment, as the system configuration reads it)
// carry requests to outside hosts; loopback hosts are always reached directly.
#include "platform/httpclient.h"
#include "support/fakehttpsserver.h"
#include "transporttesthelpers.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

// An HTTP proxy on 127.0.0.1 that tunnels every CONNECT to one local server and records the
// target it was asked for.
class TunnelProxy : public QObject {
public:
    // Listens on a free loopback port; each time newConnection fires, every pending connection is
    // taken and served.
    explicit TunnelProxy(quint16 targetPort) : m_targetPort(targetPort)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection())
                serve(client);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }
    // Each request head's method and target, such as "CONNECT host:443", in the order they
    // arrived.
    QList<QByteArray> targets;

private:
    // Per connection: bytes are buffered in head up to the end of the request head, the first
    // line's method and target are recorded, and only then is upstream connected to the local
    // server; once upstream has left the unconnected state, further client bytes are copied
    // straight through.
    void serve(QTcpSocket *client)
    {
        // upstream is a child of client, so it is deleted with the client.
        auto *upstream = new QTcpSocket(client);
        auto head = std::make_shared<QByteArray>();
        connect(client, &QTcpSocket::readyRead, client, [this, client, upstream, head] {
            if (upstream->state() != QAbstractSocket::UnconnectedState) {
                upstream->write(client->readAll());
                return;
            }
            *head += client->readAll();
            const qsizetype end = head->indexOf("\r\n\r\n");
            // Until the blank line arrives, the bytes stay buffered and nothing is answered.
            if (end < 0)
                return;
            const QList<QByteArray> request = head->left(head->indexOf("\r\n")).split(' ');
            targets.append(request.value(0) + ' ' + request.value(1));
            upstream->connectToHost(QHostAddress::LocalHost, m_targetPort);
            // Once the tunnel is open, the client is told 200, and any bytes it sent after the
            // head, such as the start of the TLS handshake, are passed on; end + 4 skips the
            // CRLFCRLF.
            connect(upstream, &QTcpSocket::connected, client, [client, upstream, head, end] {
                client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                upstream->write(head->mid(end + 4));
            });
        });
        connect(upstream, &QTcpSocket::readyRead, client,
                [client, upstream] { client->write(upstream->readAll()); });
        // When upstream closes, the client side is closed too, and a closed client is deleted
        // together with its upstream child.
        connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }

    QTcpServer m_server;
    quint16 m_targetPort;
};

} // namespace

TEST(HttpProxyTest, OutsideHostsGoThroughTheProxyLoopbackNever)
{
    // A .invalid name does not resolve, so the request can succeed only through the proxy's tunnel
    // to the fake server, whose certificate carries this name.
    const QString outside = QStringLiteral("relay.example.invalid");
    FakeHttpsServer server({outside});
    server.setHandler(
        [](const RecordedRequest &, const std::shared_ptr<PendingExchange> &exchange) {
            exchange->answer(ScriptedAnswer::json(200, R"({"cursor":0,"items":[]})"));
        });
    TunnelProxy proxy(server.port());
    const QByteArray address = "http://127.0.0.1:" + QByteArray::number(proxy.port());
    // Both spellings are set, so the proxy is found whichever one is read.
    qputenv("https_proxy", address);
    qputenv("HTTPS_PROXY", address);
    HttpClient client{HttpClient::Settings{{server.certificate()}, {}}};

    HttpRequest request;
    request.url = QUrl(QStringLiteral("https://") + outside + QStringLiteral("/v1/channels"));
    const HttpResponse viaProxy = run(client.send(request));
    EXPECT_EQ(viaProxy.status, 200);
    // The CONNECT names the outside host with port 443; the proxy ignores the target and always
    // tunnels to the fake server.
    EXPECT_EQ(proxy.targets, QList<QByteArray>{"CONNECT " + outside.toUtf8() + ":443"});

    // The loopback relay of a test, or one the user runs on this machine: directly.
    request.url = server.rootUrl().resolved(QUrl(QStringLiteral("/v1/channels")));
    const HttpResponse direct = run(client.send(request));
    EXPECT_EQ(direct.status, 200);
    // The proxy's list stays at one entry, so the loopback request went directly, while the server
    // saw both requests.
    EXPECT_EQ(proxy.targets.size(), 1);
    EXPECT_EQ(server.requests().size(), 2);

    // The variables are cleared, so later tests in the same process are not sent through a proxy
    // that no longer exists.
    qunsetenv("https_proxy");
    qunsetenv("HTTPS_PROXY");
}
