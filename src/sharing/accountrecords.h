#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The records of the sharing account: what the sharing service and the identity service answer,
// what an identity keeps about its account, and the account deletion that survives a restart.
// JSON keys are the field names; optionals read absent or null as none and are left out when
// written; everything else follows the sharing records (sharingrecords.h).
namespace wm {

// Reply of GET "auth/config".
struct AccountConfiguration {
    bool enabled = false;
    bool emailPasswordEnabled = false;
    std::optional<QString> projectID;
    std::optional<QString> apiKey;
    std::optional<bool> appleEnabled;

    bool operator==(const AccountConfiguration &) const = default;
    static AccountConfiguration fromJson(const QJsonObject &object);

    // Returns the configuration when it can carry the account feature: enabled, e-mail or Apple
    // sign-in offered, and whole-text matches of the project id and API key patterns (a final
    // line break never matches). Otherwise throws AppError::unavailable
    // "邮箱登录暂未开放，请稍后重试。".
    const AccountConfiguration &validate() const;
};

// The identity service's reply to a password sign-in, a registration and an Apple sign-in.
struct AccountLogin {
    QString localId;
    QString idToken;
    QString refreshToken;

    static AccountLogin fromJson(const QJsonObject &object);
};

// One entry of the identity service's lookup reply.
struct AccountEmailStatus {
    QString localId;
    QString email;
    std::optional<bool> emailVerified;

    static AccountEmailStatus fromJson(const QJsonObject &object);
};

// The whole lookup reply of the identity service.
struct AccountLookup {
    QList<AccountEmailStatus> users;

    static AccountLookup fromJson(const QJsonObject &object);
};

// The identity service's token refresh reply (snake_case keys, as the service writes them).
struct AccountRefreshed {
    QString user_id;
    QString id_token;
    QString refresh_token;

    static AccountRefreshed fromJson(const QJsonObject &object);
};

// Reply of GET "account".
struct AccountBinding {
    bool linked = false;
    std::optional<QString> email;
    QList<QString> providers;
    std::optional<QString> identityID;

    bool operator==(const AccountBinding &) const = default;
    static AccountBinding fromJson(const QJsonObject &object);
};

// Reply of POST "auth/recover".
struct AccountRecoveryResponse {
    QString identityID;
    QString encryptedVault;
    QString email;
    QList<QString> providers;

    static AccountRecoveryResponse fromJson(const QJsonObject &object);
};

// What a sharing identity keeps about the account it is linked to (its `accountRecovery`).
struct AccountRecoveryState {
    QString projectID;
    QString providerUID;
    QString recoveryCode;
    QString encryptedVault;
    std::optional<QString> refreshToken;
    std::optional<QString> pendingDeletionToken;

    bool operator==(const AccountRecoveryState &) const = default;
    QJsonObject toJson() const;
    static AccountRecoveryState fromJson(const QJsonObject &object);
    // The same reading, through either JSON reader (json::fast::FastFields or GenericFields).
    template <typename Fields> static AccountRecoveryState read(const Fields &fields);
};

// An account deletion under way, kept as the Secret Service item "pending-account-deletion".
struct AccountDeletionIntent {
    QString email;
    QString projectID;
    QString providerUID;
    QString idToken;
    bool serverConfirmed = false;
    std::optional<QString> identityID;

    bool operator==(const AccountDeletionIntent &) const = default;
    QJsonObject toJson() const;
    static AccountDeletionIntent fromJson(const QJsonObject &object);
};

// Reply of POST "auth/delete".
struct AccountDeleted {
    bool deleted = false;
    std::optional<QString> identityID;

    static AccountDeleted fromJson(const QJsonObject &object);
};

} // namespace wm
