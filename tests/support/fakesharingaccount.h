#pragma once

#include "support/fakeidentityservice.h"
#include "support/fakesharingservice.h"

#include <QHash>
#include <QJsonObject>
#include <variant>

namespace wm::test {

// The account endpoints of the fake sharing service, trusting the ID tokens of the fake
// identity service:
//   GET auth/config   the account configuration (`setConfiguration`), no identity needed
//   GET account       the caller's binding: {"linked", "email", "providers", "identityID"}
//   PUT account       {"idToken", "encryptedVault"}: links the caller to the verified login
//   POST auth/recover {"idToken"}: the linked identity's vault, 404 "account_not_linked"
//   POST auth/delete  {"idToken"}: deletes the login account (in the identity service), the
//                     account's identity and its link, answers
//                     {"deleted": true, "identityID"}; an unknown or expired token is refused
//                     401 "invalid_id_token"; a login without a linked identity answers
//                     {"deleted": true} alone
//   DELETE me         deletes the caller's identity (one never linked to an account)
// A login whose address is not verified is refused 403 "account_email_verification_required".
class FakeSharingAccount {
public:
    FakeSharingAccount(FakeSharingService &sharing, FakeIdentityService &identity);

    // Enabled, e-mail and Apple sign-in, project "wren-project", the identity service's API key.
    QJsonObject defaultConfiguration() const;
    void setConfiguration(const QJsonObject &configuration) { m_configuration = configuration; }

    struct Link {
        QString email;
        QString providerUID;
        QStringList providers;
        QString encryptedVault;
    };
    // Links a sharing user to an identity-service account.
    void link(const QString &identityID, const Link &link) { m_links.insert(identityID, link); }
    std::optional<Link> linkOf(const QString &identityID) const;
    // Identities deleted through "auth/delete" or DELETE "me", in order.
    const QStringList &deletedIdentities() const { return m_deleted; }

private:
    // The verified account of an ID token, or the refusal to answer with.
    std::variant<FakeIdentityService::Account, ScriptedAnswer>
    verifiedLogin(const QByteArray &body);

    FakeSharingService &m_sharing;
    FakeIdentityService &m_identity;
    QJsonObject m_configuration;
    QHash<QString, Link> m_links; // by sharing user id
    QStringList m_deleted;
};

} // namespace wm::test
