#pragma once

#include "support/fakeidentityservice.h"
#include "support/fakesharingservice.h"

#include <QHash>
#include <QJsonObject>

namespace wm::test {

// The account endpoints of the fake sharing service, trusting the ID tokens of the fake
// identity service:
//   GET auth/config   the account configuration (`setConfiguration`), no identity needed
//   GET account       the caller's binding: {"linked", "email", "providers", "identityID"}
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
    };
    // Links a sharing user to an identity-service account.
    void link(const QString &identityID, const Link &link) { m_links.insert(identityID, link); }

private:
    FakeSharingService &m_sharing;
    FakeIdentityService &m_identity;
    QJsonObject m_configuration;
    QHash<QString, Link> m_links; // by sharing user id
};

} // namespace wm::test
