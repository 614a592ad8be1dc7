#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace wm {

// Status codes of secret-store calls. They are shown to the user in signed decimal inside the
// stores' failure sentences; the numbering follows the keychain codes the companion app reports
// for the same situations, so one number means one thing on both sides.
namespace secretstatus {
inline constexpr int success = 0;
inline constexpr int itemNotFound = -25300;
inline constexpr int notAvailable = -25291; // no Secret Service, or no default collection
inline constexpr int locked = -25308;       // the collection is locked and was not unlocked
inline constexpr int userCanceled = -128;   // the unlock prompt was dismissed
inline constexpr int internal = -2070;      // any other failure of the service
} // namespace secretstatus

// Generic passwords kept by the desktop's secret service, one item per service and account.
// The calls block (the service may prompt the user to unlock); async callers run them through
// runInBackground. Implementations are safe to call from any one thread at a time.
class SecretStore {
public:
    struct ReadResult {
        int status = secretstatus::success;
        std::optional<QByteArray> data; // set only with success
    };

    virtual ~SecretStore() = default;

    // itemNotFound when there is no such item.
    virtual ReadResult read(const QString &service, const QString &account) = 0;
    // Creates the item or replaces the data of the existing one.
    virtual int save(const QString &service, const QString &account, const QByteArray &data) = 0;
    // itemNotFound when there was nothing to remove.
    virtual int remove(const QString &service, const QString &account) = 0;
};

} // namespace wm
