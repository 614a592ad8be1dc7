/*
 * Serves the sharing service's account endpoints by registering handlers on a FakeSharingService
 * and checking ID tokens against a FakeIdentityService. Links map a sharing user id to the login's
 * email, its providerUID (the identity account's localId), providers and encrypted vault. PUT
 * account writes them, auth/recover and auth/delete find them by providerUID, and every deletion
 * is logged in order. Both services are held by reference and the handlers capture this, so all
 * three must stay alive while requests can still arrive.
 */
#include "support/fakesharingaccount.h"

#include "core/jsoncoding.h"

#include <QJsonArray>

namespace wm::test {

// m_identity is declared, and so initialised, before m_configuration, which lets
// defaultConfiguration read the API key here.
FakeSharingAccount::FakeSharingAccount(FakeSharingService &sharing, FakeIdentityService &identity)
    : m_sharing(sharing), m_identity(identity), m_configuration(defaultConfiguration())
{
    m_sharing.route("GET", QStringLiteral("auth/config"), false, [this](const auto &) {
        return FakeSharingService::json(200, m_configuration);
    });
    m_sharing.route("GET", QStringLiteral("account"), true,
                    [this](const FakeSharingService::Call &call) {
                        // Looked up by the bearer's user id; a caller never linked gets linked
                        // false with an empty providers array.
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
    m_sharing.route(
        "PUT", QStringLiteral("account"), true, [this](const FakeSharingService::Call &call) {
            auto login = verifiedLogin(call.request.body);
            // A refusal from verifiedLogin (401 or 403) is answered as it is, before any link is
            // read or written.
            if (auto *refusal = std::get_if<ScriptedAnswer>(&login))
                return *refusal;
            const auto &account = std::get<FakeIdentityService::Account>(login);
            const auto existing = m_links.find(call.caller->id);
            // Relinking to the same login is allowed and overwrites the link; only a caller
            // already linked to a different login is refused.
            if (existing != m_links.end() && existing->providerUID != account.localId)
                return FakeSharingService::error(409, "account_already_linked");
            const QString vault =
                json::decodeObject(call.request.body).value("encryptedVault").toString();
            // Providers become just "password", whatever the link held before, and the vault is
            // stored verbatim.
            m_links.insert(call.caller->id, {account.email, account.localId, {"password"}, vault});
            return FakeSharingService::json(200, {{"linked", true},
                                                  {"email", account.email},
                                                  {"providers", QJsonArray{"password"}},
                                                  {"identityID", call.caller->id}});
        });
    m_sharing.route("POST", QStringLiteral("auth/recover"), false,
                    [this](const FakeSharingService::Call &call) {
                        auto login = verifiedLogin(call.request.body);
                        if (auto *refusal = std::get_if<ScriptedAnswer>(&login))
                            return *refusal;
                        const auto &account = std::get<FakeIdentityService::Account>(login);
                        // The first link whose providerUID is the login's localId answers; QHash
                        // order is unspecified, so with several identities on one login, which one
                        // answers is not fixed.
                        for (auto it = m_links.begin(); it != m_links.end(); ++it) {
                            if (it->providerUID != account.localId)
                                continue;
                            return FakeSharingService::json(
                                200, {{"identityID", it.key()},
                                      {"encryptedVault", it->encryptedVault},
                                      {"email", it->email},
                                      {"providers", QJsonArray::fromStringList(it->providers)}});
                        }
                        return FakeSharingService::error(404, "account_not_linked");
                    });
    m_sharing.route("POST", QStringLiteral("auth/delete"), false,
                    [this](const FakeSharingService::Call &call) {
                        QString idToken;
                        // A body that is not a JSON object is not refused here; the identity
                        // service then decides on the token left unset.
                        try {
                            idToken = json::decodeObject(call.request.body)
                                          .value("idToken")
                                          .toString();
                        } catch (const json::DecodingError &) {
                        }
                        const auto account = m_identity.accountForIDToken(idToken);
                        // Unlike PUT account and auth/recover, this route does not ask for a
                        // verified address.
                        if (!account)
                            return FakeSharingService::error(401, "invalid_id_token");
                        // The login account goes with it, as on the real service.
                        m_identity.removeAccount(account->localId);
                        // Only the first matching link is erased and logged; the return right
                        // after the erase means the iterator is never used again.
                        for (auto it = m_links.begin(); it != m_links.end(); ++it) {
                            if (it->providerUID != account->localId)
                                continue;
                            const QString id = it.key();
                            m_links.erase(it);
                            m_deleted.append(id);
                            return FakeSharingService::json(
                                200, {{"deleted", true}, {"identityID", id}});
                        }
                        // The login was still removed above, so this answer means the login is
                        // gone but no identity was.
                        return FakeSharingService::json(200, {{"deleted", true}});
                    });
    m_sharing.route("DELETE", QStringLiteral("me"), true,
                    [this](const FakeSharingService::Call &call) {
                        // Logged even when the caller had no link, and only the link is dropped;
                        // the user and its token stay with the sharing service, so later
                        // authenticated calls still pass.
                        m_deleted.append(call.caller->id);
                        m_links.remove(call.caller->id);
                        return FakeSharingService::json(200, {});
                    });
}

// Shared by PUT account and auth/recover: reads idToken from the body, answers 401 when the
// identity service knows no account for it and 403 when that account's address is unverified,
// otherwise yields the account.
std::variant<FakeIdentityService::Account, ScriptedAnswer>
FakeSharingAccount::verifiedLogin(const QByteArray &body)
{
    QString idToken;
    try {
        idToken = json::decodeObject(body).value("idToken").toString();
    } catch (const json::DecodingError &) {
    }
    const auto account = m_identity.accountForIDToken(idToken);
    if (!account)
        return FakeSharingService::error(401, "invalid_id_token");
    if (!account->verified)
        return FakeSharingService::error(403, "account_email_verification_required");
    return *account;
}

// Returns a copy, so later changes through PUT account do not show in it.
std::optional<FakeSharingAccount::Link> FakeSharingAccount::linkOf(const QString &identityID) const
{
    const auto found = m_links.find(identityID);
    if (found == m_links.end())
        return std::nullopt;
    return *found;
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
