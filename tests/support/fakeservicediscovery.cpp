/*
 * Simulates a service-discovery daemon in memory. The discovery object and its advertisers and
 * browsers share one State, which holds the published services and the live browsers and
 * advertisers. Every change to the services calls State::changed(), which makes each browser
 * refresh from the event loop. A browser emits resultsChanged only when its filtered list differs
 * from the last one. setAvailable() plays the daemon coming and going, making advertisers
 * republish or report failure.
 */
#include "support/fakeservicediscovery.h"

#include <QTimer>

#include <optional>

namespace wm::test {

namespace {
class FakeBrowser;
}

struct FakeServiceDiscovery::State {
    // Set back to null when the FakeServiceDiscovery is destroyed. Advertisers and browsers that
    // outlive it still hold State through shared_ptr, and from then on they act as if the daemon
    // were gone.
    const FakeServiceDiscovery *owner = nullptr;
    // Services with the object that published them (null for services the test published).
    struct Entry {
        ServiceEndpoint endpoint;
        const QObject *publisher = nullptr;
    };
    QList<Entry> entries;
    // A QPointer turns null when its object is destroyed; changed() and setAvailable() drop those
    // null entries before using the lists.
    QList<QPointer<ServiceBrowser>> browsers;
    QList<QPointer<ServiceAdvertiser>> advertisers;

    void changed();
};

namespace {

class FakeAdvertiser : public ServiceAdvertiser {
public:
    explicit FakeAdvertiser(std::shared_ptr<FakeServiceDiscovery::State> state)
        : m_state(std::move(state))
    {
        m_state->advertisers.append(this);
    }
    ~FakeAdvertiser() override
    {
        withdraw();
        m_state->advertisers.removeAll(QPointer<ServiceAdvertiser>(this));
    }

    void advertise(const QString &name, const QString &type, quint16 port) override
    {
        withdraw();
        m_wanted =
            ServiceEndpoint{name, type, QStringLiteral("local"), QStringLiteral("127.0.0.1"), port};
        daemonChanged();
    }

    // Publishes while the daemon is there, reports the failure while it is not.
    void daemonChanged()
    {
        if (!m_wanted)
            return;
        // Removing this advertiser's old entries first keeps at most one entry per advertiser
        // across repeated calls.
        removeEntries();
        if (!m_state->owner || !m_state->owner->available) {
            // failed and published are emitted from the event loop, after the caller has returned.
            // The `this` context drops the call if the advertiser is destroyed first.
            QTimer::singleShot(0, this,
                               [this] { Q_EMIT failed(FakeServiceDiscovery::failureMessage); });
            return;
        }
        m_state->entries.append({*m_wanted, this});
        m_state->changed();
        QTimer::singleShot(0, this, [this] { Q_EMIT published(); });
    }

    void withdraw() override
    {
        // Clearing m_wanted means a later daemonChanged() does not publish again.
        m_wanted.reset();
        removeEntries();
    }

private:
    void removeEntries()
    {
        const qsizetype removed =
            m_state->entries.removeIf([this](const FakeServiceDiscovery::State::Entry &entry) {
                return entry.publisher == this;
            });
        if (removed > 0)
            m_state->changed();
    }

    std::shared_ptr<FakeServiceDiscovery::State> m_state;
    std::optional<ServiceEndpoint> m_wanted;
};

class FakeBrowser : public ServiceBrowser {
public:
    explicit FakeBrowser(std::shared_ptr<FakeServiceDiscovery::State> state)
        : m_state(std::move(state))
    {}

    void browse(const QString &type) override
    {
        // Calling stop() first means browsing again does not add this browser to the list twice,
        // and it starts from empty results.
        stop();
        // A browser started while the daemon is unavailable stays stopped. It is not refreshed
        // when the daemon returns.
        if (!m_state->owner || !m_state->owner->available) {
            QTimer::singleShot(0, this,
                               [this] { Q_EMIT failed(FakeServiceDiscovery::failureMessage); });
            return;
        }
        m_type = type;
        m_state->browsers.append(this);
        refresh();
    }

    void stop() override
    {
        m_state->browsers.removeAll(QPointer<ServiceBrowser>(this));
        m_type.clear();
        m_results.clear();
    }

    QList<ServiceEndpoint> results() const override { return m_results; }

    // Delivered from the event loop, like a daemon's answer.
    void refresh()
    {
        QTimer::singleShot(0, this, [this] {
            if (m_type.isEmpty())
                return;
            QList<ServiceEndpoint> current;
            for (const auto &entry : m_state->entries) {
                if (entry.endpoint.type == m_type)
                    current.append(entry.endpoint);
            }
            // Equal results emit nothing. For example, withdrawing a name that was never published
            // still calls changed(), but no browser signals.
            if (current == m_results)
                return;
            m_results = current;
            Q_EMIT resultsChanged(m_results);
        });
    }

private:
    std::shared_ptr<FakeServiceDiscovery::State> m_state;
    QString m_type;
    QList<ServiceEndpoint> m_results;
};

} // namespace

void FakeServiceDiscovery::State::changed()
{
    browsers.removeAll(QPointer<ServiceBrowser>());
    // The cast holds because only FakeBrowser adds itself to browsers.
    for (const auto &browser : browsers)
        static_cast<FakeBrowser *>(browser.data())->refresh();
}

FakeServiceDiscovery::FakeServiceDiscovery() : m_state(std::make_shared<State>())
{
    m_state->owner = this;
}

FakeServiceDiscovery::~FakeServiceDiscovery()
{
    m_state->owner = nullptr;
}

std::unique_ptr<ServiceAdvertiser> FakeServiceDiscovery::makeAdvertiser()
{
    return std::make_unique<FakeAdvertiser>(m_state);
}

std::unique_ptr<ServiceBrowser> FakeServiceDiscovery::makeBrowser()
{
    return std::make_unique<FakeBrowser>(m_state);
}

void FakeServiceDiscovery::publish(const QString &name, const QString &type, quint16 port)
{
    m_state->entries.append(
        {ServiceEndpoint{name, type, QStringLiteral("local"), QStringLiteral("127.0.0.1"), port},
         nullptr});
    m_state->changed();
}

void FakeServiceDiscovery::withdraw(const QString &name, const QString &type)
{
    m_state->entries.removeIf([&](const State::Entry &entry) {
        // Only entries the test published, which have a null publisher, match. An advertiser's
        // service with the same name stays.
        return !entry.publisher && entry.endpoint.name == name && entry.endpoint.type == type;
    });
    m_state->changed();
}

void FakeServiceDiscovery::setAvailable(bool isAvailable)
{
    available = isAvailable;
    m_state->advertisers.removeAll(QPointer<ServiceAdvertiser>());
    // The loop runs over a copy of the list, so changes to the list during the calls do not
    // disturb it.
    for (const auto &advertiser : QList(m_state->advertisers))
        static_cast<FakeAdvertiser *>(advertiser.data())->daemonChanged();
}

QList<ServiceEndpoint> FakeServiceDiscovery::services() const
{
    QList<ServiceEndpoint> all;
    for (const auto &entry : m_state->entries)
        all.append(entry.endpoint);
    return all;
}

} // namespace wm::test
