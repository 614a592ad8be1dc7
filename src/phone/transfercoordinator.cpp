/*
 * Delivers one clip from the phone by racing the local network against the relay. send seals the
 * clip into the outbox off the event loop, starts browsing once, then starts the relay route (when
 * the pairing has a relay) and the local route on a shared DeliveryRace sized to the number of
 * routes, and returns what the race yields. The local route waits for handleResults to find the
 * Mac's endpoint under the pairing's service name before sending.
 */
#include "phone/transfercoordinator.h"

#include "core/apperror.h"
#include "core/async.h"
#include "core/localizedtext.h"
#include "phone/backgroundrelayuploader.h"
#include "phone/deliveryrace.h"
#include "phone/encryptedoutbox.h"
#include "phone/phonefiles.h"
#include "transport/localframing.h"
#include "transport/localoperation.h"

#include <QCoroTimer>
#include <QDir>
#include <QPointer>

namespace wm {

TransferCoordinator::TransferCoordinator(PairingConfiguration configuration,
                                         ServiceDiscovery &discovery,
                                         BackgroundRelayUploader &uploader, TransferTiming timing,
                                         QObject *parent)
    : QObject(parent), m_configuration(std::move(configuration)), m_discovery(discovery),
      m_uploader(uploader), m_timing(timing)
{}

TransferCoordinator::~TransferCoordinator()
{
    // Stops browsing so no further results reach this object.
    if (m_browser)
        m_browser->stop();
}

void TransferCoordinator::startBrowsing()
{
    // Browsing starts once per coordinator and is reused by later sends.
    if (m_browser)
        return;
    m_browser = m_discovery.makeBrowser();
    connect(m_browser.get(), &ServiceBrowser::resultsChanged, this,
            &TransferCoordinator::handleResults);
    m_browser->browse(QString::fromLatin1(LocalFraming::serviceType));
}

void TransferCoordinator::handleResults(const QList<ServiceEndpoint> &results)
{
    // The Mac advertises its listener under the pairing's service name.
    m_endpoint.reset();
    // m_endpoint was cleared just before, so a Mac missing from the latest results no longer
    // counts as found; the first name match wins.
    for (const ServiceEndpoint &result : results) {
        if (result.name == m_configuration.serviceName) {
            m_endpoint = result;
            break;
        }
    }
}

QCoro::Task<DeliveryReceipt> TransferCoordinator::send(ClipboardPayload payload)
{
    QPointer<TransferCoordinator> self(this);
    // Copied before the first suspension, because the coordinator may be destroyed while sealing
    // runs.
    const PairingConfiguration configuration = m_configuration;
    const QString appFolder = m_uploader.appFolder();
    // Sealing up to 8 MiB stays off the event loop. The work is a named variable: GCC 12
    // destroys lambda temporaries inside a co_await expression twice.
    auto store = [payload, configuration, appFolder] {
        return EncryptedOutbox::enqueue(payload, configuration, appFolder);
    };
    QCoro::Task<QByteArray> storing = runInBackground(std::move(store));
    const QByteArray packet = co_await std::move(storing);
    // Cancelled rather than continued when the coordinator went away during sealing.
    if (!self)
        throw LocalOperationCancelled();

    startBrowsing();
    // Two routes race when there is a relay and one without; each route reports its success or
    // failure to the race.
    auto race = std::make_shared<DeliveryRace>(configuration.relayURL ? 2 : 1);
    if (configuration.relayURL)
        runRelayRoute(race, packet, payload.id);
    runLocalRoute(race, packet, payload.id);
    co_await *race;
    co_return race->take();
}

QCoro::Task<> TransferCoordinator::runRelayRoute(std::shared_ptr<DeliveryRace> race,
                                                 QByteArray packet, QUuid id)
{
    try {
        co_await m_uploader.upload(packet, id, m_configuration);
        // The relay receipt never counts as delivered to the Mac.
        race->succeed(DeliveryReceipt{tr8("公网"), false});
    } catch (...) {
        race->fail(std::current_exception());
    }
}

QCoro::Task<> TransferCoordinator::runLocalRoute(std::shared_ptr<DeliveryRace> race,
                                                 QByteArray packet, QUuid id)
{
    QPointer<TransferCoordinator> self(this);
    const PairingConfiguration configuration = m_configuration;
    const QString outboxFile =
        QDir(EncryptedOutbox::directoryURL(configuration, m_uploader.appFolder()))
            .filePath(phonefiles::clipFileName(id, "encrypted"));
    const TransferTiming timing = m_timing;
    try {
        // Checks before each pause, so for example 5 attempts of 200 ms wait at most 1 s; an
        // endpoint found during the last pause is still seen below.
        for (int attempt = 0; attempt < timing.browseAttempts; ++attempt) {
            if (!self || self->m_endpoint)
                break;
            co_await QCoro::sleepFor(timing.browsePause);
        }
        if (!self)
            throw LocalOperationCancelled();
        if (!self->m_endpoint)
            throw AppError::unavailable("未找到在线的 Mac，请检查 Mac App 和网络。");

        // timing.localDeadline bounds this one local send.
        const auto operation = std::make_unique<LocalOperation>(*self->m_endpoint, configuration,
                                                                timing.localDeadline);
        co_await operation->send(packet);
        // Without a relay no upload will ever take the outbox copy.
        if (!configuration.relayURL)
            QFile::remove(outboxFile);
        race->succeed(DeliveryReceipt{tr8("本地"), true});
    } catch (...) {
        race->fail(std::current_exception());
    }
}

} // namespace wm

#include "moc_transfercoordinator.cpp"
