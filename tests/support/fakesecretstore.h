#pragma once

#include "core/secretstore.h"

#include <QMap>
#include <QPair>
#include <QSemaphore>

namespace wm::test {

// Generic passwords in memory, with failures a test can switch on.
class FakeSecretStore : public SecretStore {
public:
    using Key = QPair<QString, QString>; // service, account

    ReadResult read(const QString &service, const QString &account) override;
    int save(const QString &service, const QString &account, const QByteArray &data) override;
    int remove(const QString &service, const QString &account) override;

    QMap<Key, QByteArray> items;
    // When set, the next calls of that kind answer with this status and change nothing.
    std::optional<int> readStatus;
    std::optional<int> saveStatus;
    std::optional<int> removeStatus;
    // A successful read that hands back no data.
    bool readSucceedsWithoutData = false;
    int saveCount = 0;
};

// A secret store whose reads wait until the test lets each one go (gate.release()), as a locked
// keyring does while its unlock prompt is open. A read not let go within `patienceMs` answers
// `locked`, as a dismissed prompt does.
class WaitingSecretStore : public FakeSecretStore {
public:
    ReadResult read(const QString &service, const QString &account) override
    {
        if (!gate.tryAcquire(1, patienceMs))
            return {secretstatus::locked, std::nullopt};
        return FakeSecretStore::read(service, account);
    }
    QSemaphore gate;
    int patienceMs = 10000;
};

} // namespace wm::test
