#include "support/fakesharingaccount.h"

#include <QJsonArray>

namespace wm::test {

FakeSharingAccount::FakeSharingAccount(FakeSharingService &sharing, FakeIdentityService &identity)
    : m_sharing(sharing), m_identity(identity), m_configuration(defaultConfiguration())
{
    m_sharing.route("GET", QStringLiteral("auth/config"), false, [this](const auto &) {
        return FakeSharingService::json(200, m_configuration);
    });
    m_sharing.route("GET", QStringLiteral("account"), true,
                    [this](const FakeSharingService::Call &call) {
                        const auto found = m_links.find(call.caller->id);
                        if (found == m_links.end())
                            return FakeSharingService::json(
                                200, {{"linked", false}, {"providers", QJsonArray()}});
                        return FakeSharingService::json(
                            200, {{"linked", true},
                                  {"email", found->email},
                                  {"providers", QJsonArray::fromStringList(found->providers)},
                                  {"identityID", call.caller->id}});
                    });
}

QJsonObject FakeSharingAccount::defaultConfiguration() const
{
    return {{"enabled", true},
            {"emailPasswordEnabled", true},
            {"projectID", "wren-project"},
            {"apiKey", m_identity.apiKey()},
            {"appleEnabled", true}};
}

} // namespace wm::test
