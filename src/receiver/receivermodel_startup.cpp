// Construction of the receiver model in its fixed order and the connections it starts.
#include "receiver/receivermodel.h"

#include "core/apperror.h"
#include "core/async.h"
#include "core/errordescription.h"
#include "core/pairingstore.h"
#include "core/pasteboard.h"
#include "platform/appfolders.h"
#include "platform/httpclient.h"
#include "platform/preferences.h"
#include "platform/secretstorereaders.h"
#include "receiver/ledgerfilewriter.h"
#include "receiver/receivererror.h"
#include "receiver/relaypollcontrol.h"
#include "transport/relayclient.h"

#include <QDir>
#include <QThread>

namespace wm {

ReceiverModel::ReceiverModel(Parameters parameters, Collaborators collaborators, QObject *parent)
    : QObject(parent), m_collaborators(std::move(collaborators))
{
    Q_ASSERT(parameters.pasteboard && parameters.preferences);

    // 1. Published initial values.
    m_category = QStringLiteral("全部");
    m_section = QStringLiteral("剪贴板");
    m_relayURLText = RelayClient::defaultServiceURL().toString(QUrl::FullyEncoded);
    m_recordingStatus = tr8("自动发送已关闭");
    m_sendStatus = tr8("准备发送到已配对设备");

    // 2. Other fields.
    m_cacheSessionStarted = now();
    m_connectionGeneration = QUuid::createUuid();

    // 3, 4. Folders; none is created here.
    m_storageDirectory = parameters.storageDirectory.value_or(platform::appSupportDirectory());
    if (parameters.cacheTemporaryDirectory) {
        m_cacheTemporaryDirectory = *parameters.cacheTemporaryDirectory;
    } else if (parameters.allowsNetworking) {
        m_cacheTemporaryDirectory = platform::privateTemporaryDirectory();
    } else {
        const QString base = parameters.storageDirectory.value_or(QDir::tempPath());
        m_cacheTemporaryDirectory = QDir(base).filePath(QStringLiteral("IsolatedCacheTemporary"));
    }

    // 5, 6. Cache maintenance with its hooks; it loads the policy from the settings.
    m_pasteboard = parameters.pasteboard;
    m_preferences = parameters.preferences;
    m_allowsNetworking = parameters.allowsNetworking;
    makeCacheMaintenance(parameters);

    // 8. Clipboard and settings.
    m_pairingStore = parameters.pairingStore;
    m_pendingRelayPairing = parameters.pendingRelayPairing;
    m_observedPasteboardChangeCount = m_pasteboard->changeCount();
    m_usesCloudHistory = parameters.allowsNetworking;

    // 9. The recording switch.
    if (m_allowsNetworking) {
        setClipboardRecordingEnabled(
            m_preferences->boolValue(QString::fromLatin1(recordingPreferenceKey)).value_or(false));
        if (m_clipboardRecordingEnabled)
            setRecordingStatus(tr8("已开启，等待新的复制"));
    }

    m_ledgerWriter = std::make_unique<LedgerFileWriter>(m_storageDirectory);

    // 10. The pairing. The secret store may wait for the user to unlock it, so it is read off
    // this thread and start-up goes on when it answers; until then the model is loading.
    if (!parameters.configuration && parameters.pairingStore) {
        setLoading(true);
        readPairingThenStart(parameters.pairingStore);
        return;
    }
    finishStartUp(parameters.configuration, std::nullopt);
}

QCoro::Task<> ReceiverModel::readPairingThenStart(const PairingStore *store)
{
    const QPointer<ReceiverModel> weak(this);
    std::optional<PairingConfiguration> pairing;
    std::optional<QString> failure;
    try {
        pairing = co_await runInBackground(&secretStoreReaders(), [store] { return store->load(); });
    } catch (const std::exception &error) {
        failure = errorDescription(error);
    }
    ReceiverModel *model = weak.data();
    if (!model)
        co_return;
    model->finishStartUp(std::move(pairing), failure);
}

void ReceiverModel::finishStartUp(std::optional<PairingConfiguration> pairing,
                                  const std::optional<QString> &failure)
{
    setLoading(false);
    if (failure) {
        failStartUp(*failure);
        pairing.reset();
    } else {
        setConfiguration(pairing);
        if (pairing)
            setRelayURLText(pairing->relayURL ? pairing->relayURL->toString(QUrl::FullyEncoded)
                                              : QString());
    }
    // 11-15. Read, filter, migrate, bind and rewrite the ledger. After a failed pairing read the
    // history is still read (a later write must not lose it), but not bound nor rewritten.
    loadLedgerAtStartUp(!failure);

    // 16. The file send queue's delivery hook, holding the model weakly.
    if (m_collaborators.fileSender) {
        const QPointer<ReceiverModel> weak(this);
        m_collaborators.fileSender->setEnqueueHandler(
            [weak](const DeviceInboxMessage &message, const PairingConfiguration &job) {
                ReceiverModel *model = weak.data();
                if (!model)
                    throw ReceiverError::unavailable();
                model->enqueueDeviceMessage(message, job);
            });
    }

    // 17. The inbox sender.
    makeInboxSender();
    if (m_collaborators.cacheMaintenance)
        m_collaborators.cacheMaintenance->attach(*this);

    if (!m_allowsNetworking)
        return;

    // 18. Connections, the clipboard's changes and cache maintenance. Nothing polls the
    // clipboard: each change is looked at when the clipboard announces it, and one look now
    // covers a change made while the model was loading.
    if (isPaired())
        startConnections();
    m_pasteboard->observeChanges(this, [this] { checkPasteboard(); });
    QMetaObject::invokeMethod(this, &ReceiverModel::checkPasteboard, Qt::QueuedConnection);
    startCacheMaintenance();
}

ReceiverModel::~ReceiverModel()
{
    // Running work holds the model weakly; only the handles need to end here.
    if (m_relayTask)
        m_relayTask->cancel();
    if (m_localReceiver)
        m_localReceiver->stop();
}

void ReceiverModel::enqueueDeviceMessage(const DeviceInboxMessage &message,
                                         const PairingConfiguration &job)
{
    if (!m_configuration)
        throw ReceiverError::unavailable();
    // The token and the names may change without making it another pairing.
    const PairingConfiguration &current = *m_configuration;
    if (current.channelID != job.channelID || current.relayURL != job.relayURL ||
        current.encryptionKey != job.encryptionKey)
        throw ReceiverError::unavailable();
    if (!m_inboxSender)
        throw AppError::unavailable("请先连接你的设备。");
    m_inboxSender->send(message);
}

void ReceiverModel::makeInboxSender()
{
    if (m_inboxSender) {
        m_inboxSender->stop();
        disconnect(m_senderObservation);
        m_inboxSender.reset();
    }
    if (!m_configuration || !m_collaborators.inboxSenders)
        return;
    m_inboxSender = m_collaborators.inboxSenders->make(*m_configuration, m_storageDirectory);
    if (!m_inboxSender)
        return;
    m_senderObservation = connect(m_inboxSender.get(), &DeviceInboxSenderHandle::stateChanged, this,
                                  &ReceiverModel::mirrorInboxSender);
    mirrorInboxSender();
}

void ReceiverModel::mirrorInboxSender()
{
    if (!m_inboxSender)
        return;
    setSendPendingCount(m_inboxSender->pendingCount());
    setSendStatus(m_inboxSender->status());
    setSendError(m_inboxSender->error());
    scheduleCacheMaintenance();
}

void ReceiverModel::startConnections()
{
    if (!m_allowsNetworking || !m_configuration || m_paused)
        return;
    stopConnections();
    const PairingConfiguration pairing = *m_configuration;
    const QUuid generation = m_connectionGeneration;
    if (m_inboxSender)
        m_inboxSender->start();
    if (m_collaborators.fileSender)
        m_collaborators.fileSender->update(pairing);

    if (m_collaborators.localReceivers) {
        const QPointer<ReceiverModel> weak(this);
        LocalReceiverCallbacks callbacks;
        callbacks.packet = [weak, pairing, generation](const QByteArray &packet) {
            ReceiverModel *model = weak.data();
            if (!model)
                throw ReceiverError::unavailable();
            if (QThread::currentThread() == model->thread()) {
                model->acceptLocalPacket(packet, pairing, generation);
                return;
            }
            // A listener on its own thread waits for the model's answer.
            std::exception_ptr failure;
            const bool ran = QMetaObject::invokeMethod(
                model,
                [&] {
                    try {
                        model->acceptLocalPacket(packet, pairing, generation);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                },
                Qt::BlockingQueuedConnection);
            if (!ran)
                throw ReceiverError::unavailable();
            if (failure)
                std::rethrow_exception(failure);
        };
        callbacks.state = [weak, generation](bool ready, const std::optional<QString> &message) {
            if (ReceiverModel *model = weak.data())
                model->localReceiverStateChanged(ready, message, generation);
        };
        m_localReceiver = m_collaborators.localReceivers->start(pairing, std::move(callbacks));
    }

    if (pairing.relayURL) {
        m_relayTask = std::make_shared<RelayPollControl>();
        pollRelay(QPointer<ReceiverModel>(this), pairing, generation, m_relayTask);
    }
}

void ReceiverModel::stopConnections()
{
    if (m_inboxSender)
        m_inboxSender->stop();
    if (m_collaborators.fileSender)
        m_collaborators.fileSender->reset();
    m_connectionGeneration = QUuid::createUuid();
    if (m_relayTask) {
        m_relayTask->cancel();
        m_relayTask.reset();
    }
    if (m_localReceiver) {
        m_localReceiver->stop();
        m_localReceiver.reset();
    }
    setLocalReady(false);
    setCloudReady(false);
}

void ReceiverModel::togglePaused()
{
    setPaused(!m_paused);
    if (m_paused)
        stopConnections();
    else
        startConnections();
}

} // namespace wm
