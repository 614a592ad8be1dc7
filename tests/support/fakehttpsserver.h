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

class QSslServer;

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
    explicit PendingExchange(QSslSocket *socket) : m_socket(socket) {}
    void answer(const ScriptedAnswer &answer);
    bool isOpen() const;

private:
    QPointer<QSslSocket> m_socket;
    bool m_answered = false;
};

// An HTTPS/1.1 server on 127.0.0.1 with a throwaway certificate. Each connection carries one
// request and is closed after the answer. Scripted answers are used first, in order; then the
// handler (404 without one).
class FakeHttpsServer : public QObject {
    Q_OBJECT
public:
    using Handler =
        std::function<void(const RecordedRequest &, const std::shared_ptr<PendingExchange> &)>;

    explicit FakeHttpsServer(const QStringList &extraHostNames = {}, QObject *parent = nullptr);
    ~FakeHttpsServer() override;

    quint16 port() const;
    QUrl rootUrl() const; // "https://127.0.0.1:<port>"
    const QSslCertificate &certificate() const { return m_certificate.certificate; }

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Answers the next request (whatever it is) this way.
    void script(const ScriptedAnswer &answer) { m_script.append(answer); }
    const QList<RecordedRequest> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

private:
    struct Incoming;
    void accept();
    void readFrom(QSslSocket *socket, Incoming &incoming);

    TestCertificate m_certificate;
    QSslServer *m_server;
    Handler m_handler;
    QList<ScriptedAnswer> m_script;
    QList<RecordedRequest> m_requests;
};

} // namespace wm::test
