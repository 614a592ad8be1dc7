#pragma once

#include "core/async.h"
#include "core/pairingconfiguration.h"
#include "platform/servicediscovery.h"
#include "transport/deviceinboxmessage.h"
#include "transport/deviceinboxoutbox.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QFileSystemWatcher>
#include <QTimer>
#include <QUuid>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace wm {

class HttpClient;

// How often the wake-up loop starts new delivery runs, and the limit of one local delivery.
struct DeviceInboxSenderTiming {
    std::chrono::milliseconds wakeInterval{10'000};
    std::chrono::milliseconds localDeadline{12'000};
};

// Delivers the messages queued for the paired device and tells the screens how far it got.
// It owns the pairing's device outbox and empties it over two roads side by side:
// - the local network, while the device's "<service name>-mobile" service is visible: one
//   framed packet per message, confirmed by the device's signed receipt;
// - the relay, when the pairing names one: one upload per message.
// With a relay a message leaves the outbox only after its upload (even when the device already
// has it over the local network); without one, after the local delivery. A failed message stays
// queued; the wake-up loop starts new runs every `wakeInterval` while anything is left, and with
// an empty outbox the sender sleeps until its folder changes (no timer runs). A message
// whose upload the relay refused outright (its pairing is no longer valid there) is not uploaded
// again by this sender: the refusal stays shown as `error` and the message stays queued.
//
// All state lives on the thread that owns the object (the GUI thread). Work that outlives a
// stop() carries an older generation and ends without recording or publishing anything.
class DeviceInboxSender : public QObject {
    Q_OBJECT
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingCountChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
public:
    static constexpr int maximumLocalDelivered = 3000;
    static constexpr char mobileSuffix[] = "-mobile";

    // `baseDirectory` holds the "DeviceOutbox" folder (the application folder when absent).
    // Counts what an earlier launch left queued; starts nothing.
    DeviceInboxSender(PairingConfiguration configuration, std::optional<QString> baseDirectory,
                      ServiceDiscovery &discovery, HttpClient &http,
                      DeviceInboxSenderTiming timing = {}, QObject *parent = nullptr);
    ~DeviceInboxSender() override;

    int pendingCount() const { return m_pendingCount; }
    const QString &status() const { return m_status; }
    const std::optional<QString> &error() const { return m_error; }
    const DeviceInboxOutbox &outbox() const { return m_outbox; }
    bool isRunning() const { return m_running; }

    // Browses for the device, starts the wake-up loop and runs one delivery pass. Does nothing
    // while running.
    void start();
    // Ends browsing and every run; status, error, count and the latest id stay as they are.
    void stop();
    // Queues the message and runs a delivery pass (which does nothing while stopped). The
    // outbox's refusal is published as `error` and rethrown.
    void send(const DeviceInboxMessage &message);
    // Starts the runs that are due; returns at once.
    void deliverPending();

Q_SIGNALS:
    void pendingCountChanged();
    void statusChanged();
    void errorChanged();

private:
    void setPendingCount(int count);
    void setStatus(const QString &status);
    void setError(const std::optional<QString> &error);
    void refreshPendingCount();
    void handleBrowseResults(const QList<ServiceEndpoint> &results);
    bool isCurrent(const QUuid &generation) const;
    // Watches the outbox folder (or the nearest existing folder above it) for new messages.
    void watchOutbox();
    void unwatchOutbox();
    // The first queued entry in neither set, with its packet read from disk. An entry that
    // cannot be read joins `skipped` and shows the damaged-entry error.
    std::optional<std::pair<DeviceInboxOutbox::Entry, QByteArray>>
    nextPacket(const QSet<QUuid> &done, QSet<QUuid> &skipped);
    QCoro::Task<> deliverLocally(QUuid generation);
    QCoro::Task<> deliverThroughRelay(QUuid generation);

    PairingConfiguration m_configuration;
    DeviceInboxOutbox m_outbox;
    ServiceDiscovery &m_discovery;
    HttpClient &m_http;
    DeviceInboxSenderTiming m_timing;

    int m_pendingCount = 0;
    QString m_status;
    std::optional<QString> m_error;

    std::unique_ptr<ServiceBrowser> m_browser;
    std::optional<ServiceEndpoint> m_endpoint;
    bool m_localRunning = false;
    bool m_relayRunning = false;
    QTimer m_wakeTimer;
    QFileSystemWatcher m_outboxWatcher; // only while the outbox is empty and the sender runs
    QSet<QUuid> m_localDelivered;
    // Messages whose upload the relay refused (401, 403); kept across stop() and start().
    QSet<QUuid> m_relayRefused;
    bool m_running = false;
    QUuid m_generation = QUuid::createUuid();
    std::optional<QUuid> m_latestID;
};

} // namespace wm
