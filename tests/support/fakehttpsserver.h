#pragma once

#include "support/testcertificate.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslSocket>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;

namespace wm::test {

// One request as the server received it.
struct RecordedRequest {
    QByteArray method;
    QByteArray target; // path and query exactly as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QString path() const;
    QUrlQuery query() const;
    std::optional<QByteArray> header(const QByteArray &name) const; // any case
};

// An answer, or a fault in its place.
struct ScriptedAnswer {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<qint64> declaredLength; // "Content-Length" to send instead of the body's own
    bool omitLength = false;              // no "Content-Length": the body ends with the connection
    bool dropConnection = false;          // close the connection without any answer
    bool neverAnswer = false;             // keep the connection open and silent
    int delayMs = 0;                      // wait this long before answering
    // A slow link: the body goes out `chunkBytes` at a time, one chunk every `chunkIntervalMs`.
    qint64 chunkBytes = 0;
    int chunkIntervalMs = 0;
    // When set, the answer waits (after `delayMs`) until this returns true: a test orders the
    // answer after an event of its own instead of racing a fixed delay.
    std::function<bool()> answerWhen;

    static ScriptedAnswer json(int status, const QByteArray &body);
    // A bare status answer, no body, after `delayMs`.
    static ScriptedAnswer bare(int status, int delayMs = 0);
};

// A request waiting for its answer; a handler may answer at once or keep it (long polls).
class PendingExchange {
public:
    explicit PendingExchange(QTcpSocket *socket) : m_socket(socket) {}
    void answer(const ScriptedAnswer &answer);
    bool isOpen() const;

private:
    QPointer<QTcpSocket> m_socket;
    bool m_answered = false;
};

// An HTTPS/1.1 server on 127.0.0.1 with a throwaway certificate (or plain HTTP/1.1, made with
// PlainHttp). Each connection carries one request and is closed after the answer. Scripted
// answers are used first, in order; then the handler (404 without one).
class FakeHttpsServer : public QObject {
    Q_OBJECT
public:
    using Handler =
        std::function<void(const RecordedRequest &, const std::shared_ptr<PendingExchange> &)>;

    // Plain HTTP on 127.0.0.1, on the given port (0: any free one).
    struct PlainHttp {
        quint16 port = 0;
    };

    explicit FakeHttpsServer(const QStringList &extraHostNames = {}, QObject *parent = nullptr);
    explicit FakeHttpsServer(PlainHttp plain, QObject *parent = nullptr);
    ~FakeHttpsServer() override;

    bool isListening() const;
    quint16 port() const;
    QUrl rootUrl() const; // "https://127.0.0.1:<port>" ("http://" for plain HTTP)
    const QSslCertificate &certificate() const { return m_certificate.certificate; }

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Answers the next request (whatever it is) this way.
    void script(const ScriptedAnswer &answer) { m_script.append(answer); }
    const QList<RecordedRequest> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    // A slow link for requests: each connection takes in exactly `bytes` every `intervalMs` (less
    // only when less has arrived).
    void throttleRequests(qint64 bytes, int intervalMs);

private:
    struct Incoming;
    void accept();
    // Takes what has arrived, or at most `limit` bytes of it.
    void readFrom(QTcpSocket *socket, Incoming &incoming, qint64 limit = -1);

    TestCertificate m_certificate;
    QTcpServer *m_server;
    bool m_plain = false;
    Handler m_handler;
    QList<ScriptedAnswer> m_script;
    QList<RecordedRequest> m_requests;
    qint64 m_throttleBytes = 0;
    int m_throttleIntervalMs = 0;
};

} // namespace wm::test
