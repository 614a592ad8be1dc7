#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <exception>
#include <optional>

namespace wm {

// One HTTP exchange as the application's network clients describe it.
struct HttpRequest {
    enum class Redirects {
        Refuse,                  // a redirect answer is the final answer
        FollowWithoutCredentials // followed (https stays https), "Authorization" and
                                 // "Cookie" are dropped on every hop
    };

    QUrl url;
    QByteArray method = "GET";
    std::optional<QByteArray> body;
    QList<QPair<QByteArray, QByteArray>> headers; // sent as given, in this order
    std::chrono::milliseconds timeout{35'000};    // for the whole exchange, every hop included
    // When set, `timeout` counts from the last bytes sent or received instead of from the
    // start, so a large body still moving on a slow line is never cut.
    bool timeoutIsIdle = false;
    qint64 maxResponseBytes = 1024 * 1024; // larger bodies are not read (see HttpResponse)
    Redirects redirects = Redirects::Refuse;

    // Header names compare without regard to case.
    std::optional<QByteArray> header(const QByteArray &name) const;
    void setHeader(const QByteArray &name, const QByteArray &value); // replaces any earlier one
    void removeHeader(const QByteArray &name);
};

struct HttpResponse {
    int status = 0; // 0 when the answer was not an HTTP answer
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body; // empty when bodyTooLarge
    // The body was (or was announced as) larger than the request's maxResponseBytes; reading
    // stopped there and the connection was dropped. `status` and `headers` are still valid.
    bool bodyTooLarge = false;

    bool isSuccess() const { return status >= 200 && status <= 299; }
    std::optional<QByteArray> header(const QByteArray &name) const;
};

// The exchange did not produce an HTTP answer: no connection, time-out, broken TLS, dropped
// connection or cancellation. The message is a resolved, user-visible sentence.
class HttpError : public std::exception {
public:
    enum class Kind {
        TimedOut,
        CannotConnect,
        SecureConnectionFailed,
        ConnectionLost,
        Cancelled,
        Other
    };

    HttpError(Kind kind, QString message);
    static HttpError make(Kind kind);

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    QString description() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    Kind m_kind;
    QString m_message;
    QByteArray m_utf8;
};

} // namespace wm
