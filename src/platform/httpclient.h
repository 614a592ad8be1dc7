#pragma once

#include "platform/httprequest.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace wm {

// The application's HTTP client over QNetworkAccessManager, shared by the relay, sharing and
// identity clients. Requests are coroutines on the thread that owns the client (the GUI thread).
//
// - Every request carries its own deadline and body cap (HttpRequest).
// - Redirects are handled here, never by Qt: refused unless the request asks to follow, and a
//   followed redirect never carries "Authorization" or "Cookie" to the next hop.
// - TLS peers are always verified; tests add their own throwaway CA certificate.
// - The desktop's proxy settings apply (Qt's system configuration), never to loopback hosts.
class HttpClient : public QObject {
    Q_OBJECT
public:
    // Sends connections for `host`:`port` to `targetHost`:`targetPort` instead, while the
    // request still names (and the certificate is still checked against) `host`. Lets a test
    // stand a loopback server in for a fixed service host name.
    struct HostRoute {
        QString host;
        int port = 443;
        QString targetHost;
        quint16 targetPort = 0;
    };

    struct Settings {
        QList<QSslCertificate> extraCaCertificates;
        QList<HostRoute> routes;
    };

    explicit HttpClient(Settings settings = {}, QObject *parent = nullptr);
    ~HttpClient() override;

    // The process-wide client with system settings; created on first use on the GUI thread.
    static HttpClient &shared();

    // Throws HttpError when no HTTP answer arrives. Any HTTP status is a response.
    QCoro::Task<HttpResponse> send(HttpRequest request);

    // The same exchange through a private connection manager made for this call alone (no
    // shared connections, cookies or credentials) and dropped when it ends.
    QCoro::Task<HttpResponse> sendEphemeral(HttpRequest request);

    static constexpr int maximumRedirects = 5;

private:
    QNetworkAccessManager *makeManager(QObject *parent) const;
    QCoro::Task<HttpResponse> perform(QNetworkAccessManager &manager, HttpRequest request);
    // `timeout` is the whole hop's limit, or for an inactivity limit the longest pause.
    QCoro::Task<HttpResponse> exchange(QNetworkAccessManager &manager, const HttpRequest &request,
                                       std::chrono::milliseconds timeout);

    // The TLS settings of every request, made at the first request: making them loads the TLS
    // back-end and the system's certificates, which a start-up need not wait for.
    const QSslConfiguration &tls();

    Settings m_settings;
    std::optional<QSslConfiguration> m_tls;
    QNetworkAccessManager *m_manager; // child
};

} // namespace wm
