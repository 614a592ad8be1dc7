#include "platform/portalrequest.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUuid>

namespace wm::platform {

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

} // namespace

bool waylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QDBusMessage portalCall(const QString &interface, const QString &method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(portalService),
                                          QString::fromLatin1(portalPath), interface, method);
}

PortalRequest::PortalRequest(QObject *context, Done done) : QObject(context), m_done(std::move(done))
{}

void PortalRequest::send(QDBusMessage call, QObject *context, Done done)
{
    // Without a context the answer is wanted for as long as the application runs.
    auto *request =
        new PortalRequest(context ? context : QCoreApplication::instance(), std::move(done));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        request->finish(2, {}, bus.lastError().message());
        return;
    }
    const QString token =
        QStringLiteral("wrenmantle") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    request->follow(QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                        .arg(sender, token));
    QList<QVariant> arguments = call.arguments();
    QVariantMap options = arguments.isEmpty() ? QVariantMap() : arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    call.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), request);
    connect(watcher, &QDBusPendingCallWatcher::finished, request, [request, watcher] {
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        watcher->deleteLater();
        if (reply.isError()) {
            const QDBusError::ErrorType type = reply.error().type();
            const bool missing =
                type == QDBusError::ServiceUnknown || type == QDBusError::UnknownInterface ||
                type == QDBusError::UnknownMethod || type == QDBusError::UnknownObject;
            request->finish(missing ? notOffered : 2, {}, reply.error().message());
            return;
        }
        // An older portal may not follow the token: its own path is the one to follow.
        if (reply.value().path() != request->m_path)
            request->follow(reply.value().path());
    });
}

void PortalRequest::follow(const QString &path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!m_path.isEmpty())
        bus.disconnect(QString(), m_path, requestInterface, QStringLiteral("Response"), this,
                       SLOT(respond(uint,QVariantMap)));
    m_path = path;
    bus.connect(QString(), m_path, requestInterface, QStringLiteral("Response"), this,
                SLOT(respond(uint,QVariantMap)));
}

void PortalRequest::respond(uint response, const QVariantMap &results)
{
    finish(response, results, QString());
}

void PortalRequest::finish(uint response, const QVariantMap &results, const QString &error)
{
    if (m_finished)
        return;
    m_finished = true;
    QDBusConnection::sessionBus().disconnect(QString(), m_path, requestInterface,
                                             QStringLiteral("Response"), this,
                                             SLOT(respond(uint,QVariantMap)));
    const Done done = std::move(m_done);
    deleteLater();
    if (parent())
        done(response, results, error);
}

} // namespace wm::platform

#include "moc_portalrequest.cpp"
