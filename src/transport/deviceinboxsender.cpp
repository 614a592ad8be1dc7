#include "transport/deviceinboxsender.h"

#include "core/errordescription.h"
#include "core/localizedtext.h"
#include "platform/httpclient.h"
#include "transport/localframing.h"
#include "transport/localoperation.h"
#include "transport/relayclient.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace wm {

DeviceInboxSender::DeviceInboxSender(PairingConfiguration configuration,
                                     std::optional<QString> baseDirectory,
                                     ServiceDiscovery &discovery, HttpClient &http,
                                     DeviceInboxSenderTiming timing, QObject *parent)
    : QObject(parent), m_configuration(configuration),
      m_outbox(std::move(configuration), baseDirectory), m_discovery(discovery), m_http(http),
      m_timing(timing), m_status(tr8("等待发送"))
{
    m_wakeTimer.setInterval(m_timing.wakeInterval);
    connect(&m_wakeTimer, &QTimer::timeout, this, &DeviceInboxSender::deliverPending);
    connect(&m_outboxWatcher, &QFileSystemWatcher::directoryChanged, this,
            &DeviceInboxSender::deliverPending);
    refreshPendingCount();
}

DeviceInboxSender::~DeviceInboxSender() = default;

void DeviceInboxSender::setPendingCount(int count)
{
    // Announced only when it moved: observers (the screens, cache maintenance) react to every
    // announcement, and a look at an unchanged outbox is no news.
    if (count == m_pendingCount)
        return;
    m_pendingCount = count;
    Q_EMIT pendingCountChanged();
}

void DeviceInboxSender::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void DeviceInboxSender::setError(const std::optional<QString> &error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

bool DeviceInboxSender::isCurrent(const QUuid &generation) const
{
    return m_running && m_generation == generation;
}

void DeviceInboxSender::refreshPendingCount()
{
    try {
        setPendingCount(int(m_outbox.entries().size()));
    } catch (...) {
        setError(errorDescription(std::current_exception()));
    }
}

void DeviceInboxSender::start()
{
    if (m_running)
        return;
    m_running = true;
    m_generation = QUuid::createUuid();
    // Browser failures are not watched: without discovery only the relay road carries messages.
    m_browser = m_discovery.makeBrowser();
    connect(m_browser.get(), &ServiceBrowser::resultsChanged, this,
            &DeviceInboxSender::handleBrowseResults);
    m_browser->browse(QString::fromLatin1(LocalFraming::serviceType));
    deliverPending();
}

void DeviceInboxSender::stop()
{
    m_running = false;
    m_generation = QUuid::createUuid();
    m_browser.reset();
    m_endpoint.reset();
    // Runs in flight notice the new generation when they resume and end quietly.
    m_localRunning = false;
    m_relayRunning = false;
    m_wakeTimer.stop();
    unwatchOutbox();
    m_localDelivered.clear();
}

void DeviceInboxSender::watchOutbox()
{
    // The queue's folder appears with its first message; until then the nearest folder above
    // it that exists announces the step towards it.
    QString path = QDir::cleanPath(m_outbox.directory());
    while (!QFileInfo(path).isDir()) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return;
        path.truncate(slash);
    }
    if (m_outboxWatcher.directories() == QStringList{path})
        return;
    unwatchOutbox();
    m_outboxWatcher.addPath(path);
    // A message stored between the last look and the new watch announces nothing: look once
    // more.
    QMetaObject::invokeMethod(this, &DeviceInboxSender::deliverPending, Qt::QueuedConnection);
}

void DeviceInboxSender::unwatchOutbox()
{
    if (const QStringList watched = m_outboxWatcher.directories(); !watched.isEmpty())
        m_outboxWatcher.removePaths(watched);
}

void DeviceInboxSender::handleBrowseResults(const QList<ServiceEndpoint> &results)
{
    if (!m_running)
        return;
    // Only the paired device's own instance name counts; type, domain and interface do not.
    const QString expected = m_configuration.serviceName + QLatin1String(mobileSuffix);
    m_endpoint.reset();
    for (const ServiceEndpoint &result : results) {
        if (result.name == expected) {
            m_endpoint = result;
            break;
        }
    }
    deliverPending();
}

void DeviceInboxSender::send(const DeviceInboxMessage &message)
{
    try {
        m_outbox.enqueue(message);
    } catch (...) {
        setError(errorDescription(std::current_exception()));
        throw;
    }
    m_latestID = message.id;
    setError(std::nullopt);
    setStatus(tr8("正在发送到我的设备…"));
    refreshPendingCount();
    if (m_pendingCount == 0)
        setStatus(tr8("此内容已发送"));
    deliverPending();
}

void DeviceInboxSender::deliverPending()
{
    if (!m_running)
        return;
    refreshPendingCount();
    // The wake-up loop runs while something waits. With an empty outbox nothing runs on a
    // timer: the folder's change notice wakes the sender when a message is queued through
    // another handle of the same outbox.
    if (m_pendingCount < 1) {
        m_wakeTimer.stop();
        watchOutbox();
        return;
    }
    unwatchOutbox();
    if (!m_wakeTimer.isActive())
        m_wakeTimer.start();
    if (m_endpoint && !m_localRunning) {
        m_localRunning = true;
        deliverLocally(m_generation);
    }
    if (m_configuration.relayURL) {
        if (!m_relayRunning) {
            m_relayRunning = true;
            deliverThroughRelay(m_generation);
        }
        return;
    }
    if (!m_endpoint)
        setStatus(tr8("已排队，等待手机打开 Wrenmantle"));
}

} // namespace wm

#include "moc_deviceinboxsender.cpp"
