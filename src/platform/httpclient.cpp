#include "platform/httpclient.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace wm {

namespace {

struct DeleteLater {
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The next hop of a followed redirect, or nullopt when it must not be followed.
std::optional<HttpRequest> redirectTarget(const HttpRequest &request, const HttpResponse &answer)
{
    const auto location = answer.header("Location");
    if (!location)
        return std::nullopt;
    const QUrl target = request.url.resolved(QUrl::fromEncoded(*location, QUrl::StrictMode));
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty() || (scheme != u"https" && scheme != u"http"))
        return std::nullopt;
    if (request.url.scheme().toLower() == u"https" && scheme != u"https")
        return std::nullopt; // never downgrade to plain HTTP

    HttpRequest next = request;
    next.url = target;
    // Credentials belong to the host they were given for; they never travel with a redirect.
    next.removeHeader("Authorization");
    next.removeHeader("Cookie");
    if (answer.status == 303 || ((answer.status == 301 || answer.status == 302) &&
                                 request.method.compare("POST", Qt::CaseInsensitive) == 0)) {
        next.method = "GET";
        next.body.reset();
        next.removeHeader("Content-Type");
    }
    return next;
}

// The system's proxy configuration, except for this machine itself: a proxy cannot reach our
// loopback peers, and they must not go through one.
class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        const QString host = query.peerHostName();
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
            host.endsWith(QLatin1String(".localhost"), Qt::CaseInsensitive) ||
            QHostAddress(host).isLoopback())
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

// Every connection manager the clients made that is still alive: the shared client's, which
// lives as long as the process, and any other, a private one of an exchange still under way
// included. A manager runs its HTTP work on a thread with an event loop of its own, which hands
// its events to the application object, so that thread must end before that object goes.
struct LiveManagers {
    QMutex mutex;
    QList<QNetworkAccessManager *> managers;
};

LiveManagers &liveManagers()
{
    static auto *live = new LiveManagers; // outlives every manager
    return *live;
}

// Run by the application object's destructor before it takes anything down. Each manager of this
// thread drops the replies still under way, as its own destructor would (a connection thread that
// waits for this thread to answer one of them goes on), and ends its connection thread. The
// managers stay: a later request would start a new thread.
void endConnectionThreads()
{
    QList<QNetworkAccessManager *> managers;
    {
        QMutexLocker lock(&liveManagers().mutex);
        managers = liveManagers().managers;
    }
    for (QNetworkAccessManager *manager : std::as_const(managers)) {
        if (manager->thread() != QThread::currentThread())
            continue;
        qDeleteAll(manager->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly));
        manager->clearConnectionCache(); // ends the connection thread
    }
}

void keepTrackOf(QNetworkAccessManager *manager)
{
    static const bool routineAdded = [] {
        qAddPostRoutine(endConnectionThreads);
        return true;
    }();
    Q_UNUSED(routineAdded);
    QMutexLocker lock(&liveManagers().mutex);
    liveManagers().managers.append(manager);
    QObject::connect(manager, &QObject::destroyed, [manager] {
        QMutexLocker lock(&liveManagers().mutex);
        liveManagers().managers.removeOne(manager);
    });
}

HttpError::Kind errorKind(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
        return HttpError::Kind::TimedOut;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return HttpError::Kind::CannotConnect;
    case QNetworkReply::SslHandshakeFailedError:
        return HttpError::Kind::SecureConnectionFailed;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return HttpError::Kind::ConnectionLost;
    case QNetworkReply::OperationCanceledError:
        return HttpError::Kind::Cancelled;
    default:
        return HttpError::Kind::Other;
    }
}

} // namespace

HttpClient::HttpClient(Settings settings, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_manager(makeManager(this))
{}

const QSslConfiguration &HttpClient::tls()
{
    if (!m_tls) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (!m_settings.extraCaCertificates.isEmpty())
            tls.addCaCertificates(m_settings.extraCaCertificates);
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        m_tls = std::move(tls);
    }
    return *m_tls;
}

HttpClient::~HttpClient() = default;

HttpClient &HttpClient::shared()
{
    static HttpClient *client = new HttpClient(); // lives as long as the process
    return *client;
}

QNetworkAccessManager *HttpClient::makeManager(QObject *parent) const
{
    auto *manager = new QNetworkAccessManager(parent);
    manager->setProxyFactory(new SystemProxyFactory); // owned by the manager
    keepTrackOf(manager);
    return manager;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    co_return co_await perform(*m_manager, std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::sendEphemeral(HttpRequest request)
{
    std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(makeManager(nullptr));
    co_return co_await perform(*manager, std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::perform(QNetworkAccessManager &manager, HttpRequest request)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + request.timeout;
    HttpRequest current = std::move(request);
    const bool whole = current.timeoutKind == HttpRequest::Timeout::WholeExchange;
    for (int hop = 0;; ++hop) {
        const auto left =
            whole ? std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                  : current.timeout;
        if (left.count() <= 0)
            throw HttpError::make(HttpError::Kind::TimedOut);
        HttpResponse response = co_await exchange(manager, current, left);
        if (current.redirects == HttpRequest::Redirects::Refuse || !isRedirect(response.status) ||
            hop == maximumRedirects)
            co_return response;
        auto next = redirectTarget(current, response);
        if (!next)
            co_return response;
        current = std::move(*next);
    }
}

QCoro::Task<HttpResponse> HttpClient::exchange(QNetworkAccessManager &manager,
                                               const HttpRequest &request,
                                               std::chrono::milliseconds timeout)
{
    QUrl url = request.url;
    QNetworkRequest wire;
    for (const HostRoute &route : m_settings.routes) {
        if (url.host().compare(route.host, Qt::CaseInsensitive) == 0 &&
            url.port(443) == route.port) {
            wire.setRawHeader("Host", url.authority(QUrl::FullyEncoded).toUtf8());
            wire.setPeerVerifyName(url.host());
            url.setHost(route.targetHost);
            url.setPort(route.targetPort);
            break;
        }
    }
    wire.setUrl(url);
    wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                      QNetworkRequest::ManualRedirectPolicy);
    wire.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    wire.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    wire.setSslConfiguration(tls());
    for (const auto &[name, value] : request.headers)
        wire.setRawHeader(name, value);

    std::unique_ptr<QNetworkReply, DeleteLater> owned(
        manager.sendCustomRequest(wire, request.method, request.body.value_or(QByteArray())));
    QPointer<QNetworkReply> reply(owned.get());

    struct Progress {
        QByteArray body;
        bool tooLarge = false;
        bool timedOut = false;
    };
    auto progress = std::make_shared<Progress>();
    const qint64 cap = request.maxResponseBytes;
    auto stopTooLarge = [progress, reply] {
        progress->tooLarge = true;
        progress->body.clear();
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap, stopTooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap)
            stopTooLarge();
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, progress, cap, stopTooLarge] {
        if (progress->tooLarge)
            return;
        progress->body += reply->read(cap + 1 - progress->body.size());
        if (progress->body.size() > cap)
            stopTooLarge();
    });
    // Owned by the reply, not by this frame: the frame may end inside the timer's own signal.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply, progress] {
        progress->timedOut = true;
        reply->abort();
    });
    timer->start(timeout);
    if (request.timeoutKind == HttpRequest::Timeout::Inactivity) {
        // Every movement of bytes, either way, starts the limit again.
        const auto restart = [timer, timeout] { timer->start(timeout); };
        connect(reply, &QNetworkReply::uploadProgress, timer, restart);
        connect(reply, &QNetworkReply::downloadProgress, timer, restart);
        connect(reply, &QNetworkReply::metaDataChanged, timer, restart);
    }

    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    if (!reply)
        throw HttpError::make(HttpError::Kind::Cancelled);
    timer->stop();
    if (progress->timedOut)
        throw HttpError::make(HttpError::Kind::TimedOut);

    HttpResponse response;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    response.status = status.isValid() ? status.toInt() : 0;
    // A response with a status is an answer whatever Qt thinks of it (4xx, 5xx); without one
    // there is no answer at all, unless the exchange ended cleanly without HTTP (status 0).
    if (response.status == 0 && reply->error() != QNetworkReply::NoError)
        throw HttpError::make(errorKind(reply->error()));
    response.headers = reply->rawHeaderPairs();
    response.bodyTooLarge = progress->tooLarge;
    if (!progress->tooLarge) {
        progress->body += reply->read(cap + 1 - progress->body.size());
        if (progress->body.size() > cap) {
            response.bodyTooLarge = true;
            progress->body.clear();
        } else if (reply->error() == QNetworkReply::RemoteHostClosedError) {
            throw HttpError::make(HttpError::Kind::ConnectionLost); // body cut short
        }
        response.body = std::move(progress->body);
    }
    co_return response;
}

} // namespace wm

#include "moc_httpclient.cpp"
