#pragma once

#include "platform/secretstore.h"

#include <QMap>
#include <QPair>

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

} // namespace wm::test
