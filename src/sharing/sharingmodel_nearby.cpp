// Nearby people: the own user advertised on the local network, the others found there and
// listed once their device proved its key.
#include "core/errordescription.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "sharing/sharingmodel.h"

#include <QPointer>
#include <algorithm>

namespace wm {

namespace {

// The same service type is advertised and browsed, so devices running this code find one another.
const QString peopleType = QStringLiteral("_wmpeople._tcp");
// With 40 UUID names found, only the first 30 in key order are looked up and proven in one pass.
constexpr qsizetype maximumNearbyPerPass = 30;

} // namespace

void SharingModel::startNearby()
{
    // Returns without effect while a browser exists, so a second call does not start a second
    // listener or advertiser.
    if (!m_identity || !m_identity->registered || m_deletingAccount || m_browser ||
        !m_collaborators.discovery)
        return;
    // Results and failures of an earlier browser carry the old generation and are ignored from
    // here on.
    m_discoveryGeneration.renew();
    const QUuid generation = m_discoveryGeneration.current();

    // The listener answers for the identity as it is now; later changes do not reach it.
    auto listener =
        std::make_unique<NearbyProofListener>(*m_identity, m_collaborators.nearbyLimits);
    // If listening fails nothing is advertised or browsed and m_browser stays empty, so a later
    // call can try again.
    try {
        listener->listen();
    } catch (...) {
        setError(errorDescription(std::current_exception()));
        return;
    }
    m_listener = std::move(listener);
    m_advertiser = m_collaborators.discovery->makeAdvertiser();
    // Advertised under the user id, which is the UUID name other devices filter results by, with
    // the port of the proof listener.
    m_advertiser->advertise(m_identity->user.id, peopleType, m_listener->port());

    m_browser = m_collaborators.discovery->makeBrowser();
    connect(m_browser.get(), &ServiceBrowser::resultsChanged, this,
            [this, generation](const QList<ServiceEndpoint> &results) {
                // One endpoint per user id, the last one met; names that are not UUID text are
                // never looked up.
                QMap<QString, ServiceEndpoint> endpoints;
                for (const ServiceEndpoint &result : results) {
                    if (json::uuidFromText(result.name))
                        endpoints.insert(result.name, result);
                }
                // Every results change starts a new resolution pass; a newer pass makes the older
                // one stop at its next check.
                QCoro::connect(resolveNearby(std::move(endpoints), generation), this, [] {});
            });
    connect(m_browser.get(), &ServiceBrowser::failed, this, [this, generation] {
        if (m_discoveryGeneration.isCurrent(generation))
            setError(tr8("无法搜索附近用户，请检查本地网络权限。"));
    });
    m_browser->browse(peopleType);
}

void SharingModel::stopNearby()
{
    // Renewed first, so a resolution still awaiting and a failure signal still queued see
    // themselves as stale before the objects go.
    m_discoveryGeneration.renew();
    if (m_browser)
        m_browser->stop();
    if (m_advertiser)
        m_advertiser->withdraw();
    m_browser.reset();
    m_advertiser.reset();
    m_listener.reset();
    publish(m_nearbyUsers, QList<SharingUser>(), &SharingModel::nearbyUsersChanged);
}

QCoro::Task<> SharingModel::resolveNearby(QMap<QString, ServiceEndpoint> endpoints,
                                          QUuid generation)
{
    if (!m_identity)
        co_return;
    const SharingAPI api = heldAPI(m_identity->token);
    if (!m_discoveryGeneration.isCurrent(generation))
        co_return;
    // A per-pass id: current() holds only while the model lives, the discovery generation is
    // unchanged and no newer pass has begun.
    const QUuid resolution = QUuid::createUuid();
    m_nearbyResolutionGeneration = resolution;
    const QPointer<SharingModel> self = this;
    const auto current = [&] {
        return self && self->m_discoveryGeneration.isCurrent(generation) &&
               self->m_nearbyResolutionGeneration == resolution;
    };
    const std::chrono::milliseconds deadline = m_collaborators.nearbyLimits.verifierDeadline;

    // QMap keeps its keys in ascending text order.
    const QStringList ids = endpoints.keys().mid(0, maximumNearbyPerPass);
    QList<SharingUser> found;
    for (const QString &id : ids) {
        if (m_profile && m_profile->id == id)
            continue;
        if (!current())
            co_return;
        std::optional<SharingUser> record;
        const auto pinned = m_knownUsers.constFind(id);
        // Users already pinned are taken as stored, without a lookup at the service.
        if (pinned != m_knownUsers.constEnd()) {
            record = *pinned;
        } else {
            try {
                const QString path = QStringLiteral("users/") + id;
                record = co_await api.get<SharingUser>(path);
            } catch (...) {
                // a failed lookup skips the id
            }
            if (!current())
                co_return;
        }
        // A missing record, or one whose id is not the advertised name, is not proven or listed.
        if (!record || record->id != id)
            continue;
        // Only a device that proves the record's key before the deadline is added to the list.
        const bool proven =
            co_await NearbySharingProof::verify(endpoints.value(id), *record, deadline);
        if (!current())
            co_return;
        if (proven)
            found.append(*record);
    }
    // The list is published whole, once, and only if this pass is still the current one.
    if (current())
        publish(m_nearbyUsers, found, &SharingModel::nearbyUsersChanged);
}

} // namespace wm
