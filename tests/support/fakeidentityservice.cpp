/*
 * Answers the identity service's calls from in-memory state, behind a plain-HTTP FakeHttpsServer
 * whose handler the constructor installs. Each request gets a method name from its path; a fault
 * queued for that name with failNext answers first, otherwise answer() checks method, API key and
 * body and updates accounts, ID tokens, refresh tokens and out-of-band codes. Accounts are keyed
 * by lower-cased e-mail while tokens map to a localId, so removeAccount and accountForIDToken
 * search by localId. Each mail goes to the list and the optional observer with a /verify link back
 * to this server.
 */
#include "support/fakeidentityservice.h"

#include "core/jsoncoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QUuid>

namespace wm::test {

namespace {

QString randomText()
{
    // Id128 gives the 32 hex digits of a random UUID without braces or dashes; used for localIds,
    // tokens and codes alike.
    return QUuid::createUuid().toString(QUuid::Id128);
}

ScriptedAnswer reply(const QJsonObject &body)
{
    return ScriptedAnswer::json(200, json::encode(body));
}

QUrlQuery formOf(const QByteArray &text)
{
    // Form text: "+" would be a space; the client writes it as "%2B".
    return QUrlQuery(QString::fromUtf8(text));
}

QString formValue(const QUrlQuery &form, const QString &name)
{
    // FullyDecoded undoes percent-encoding, so "a%40b" reads as "a@b".
    return form.queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

FakeIdentityService::FakeIdentityService(QString apiKey, quint16 port, QObject *parent)
    : QObject(parent), m_server(FakeHttpsServer::PlainHttp{port}), m_apiKey(std::move(apiKey))
{
    m_server.setHandler(
        [this](const RecordedRequest &request, const std::shared_ptr<PendingExchange> &exchange) {
            handle(request, exchange);
        });
}

ScriptedAnswer FakeIdentityService::error(const QString &message, int status)
{
    // The status appears both as the HTTP status and as "code": error("EMAIL_EXISTS") answers 400
    // with an error object holding code 400 and message "EMAIL_EXISTS".
    return ScriptedAnswer::json(
        status, json::encode(QJsonObject{
                    {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), status},
                                                          {QStringLiteral("message"), message}}}}));
}

void FakeIdentityService::failNext(const QString &method, const ScriptedAnswer &answer)
{
    // Faults queue per method and handle() uses them oldest first; an empty method name queues for
    // paths that match no known method.
    m_faults[method].append(answer);
}

std::optional<FakeIdentityService::Account> FakeIdentityService::account(const QString &email) const
{
    const auto it = m_accounts.find(email.toLower());
    if (it == m_accounts.end())
        return std::nullopt;
    return *it;
}

void FakeIdentityService::addAccount(const Account &account)
{
    // Replaces any account stored under the same lower-cased address; tokens already issued stay
    // mapped to their localId.
    m_accounts.insert(account.email.toLower(), account);
}

void FakeIdentityService::setVerified(const QString &email, bool verified)
{
    const auto it = m_accounts.find(email.toLower());
    // An unknown address is ignored.
    if (it != m_accounts.end())
        it->verified = verified;
}

void FakeIdentityService::removeAccount(const QString &localId)
{
    // Accounts are keyed by e-mail, so the match is on localId; the account's ID and refresh
    // tokens go too, so later lookups and refreshes with them fail.
    m_accounts.removeIf([&](const auto &entry) { return entry.value().localId == localId; });
    m_idTokens.removeIf([&](const auto &entry) { return entry.value() == localId; });
    m_refreshTokens.removeIf([&](const auto &entry) { return entry.value() == localId; });
}

std::optional<FakeIdentityService::Account>
FakeIdentityService::accountForIDToken(const QString &idToken) const
{
    const QString localId = m_idTokens.value(idToken);
    for (const Account &account : m_accounts) {
        // An unknown token gives an empty localId, which this check refuses, so it never matches
        // an account whose localId is empty.
        if (!localId.isEmpty() && account.localId == localId)
            return account;
    }
    return std::nullopt;
}

QString FakeIdentityService::issueIDToken(const QString &localId)
{
    // Earlier tokens are kept, so every issued ID token stays valid until expireIDTokens or
    // removeAccount.
    const QString token = QStringLiteral("id-") + randomText();
    m_idTokens.insert(token, localId);
    return token;
}

QList<RecordedRequest> FakeIdentityService::requestsTo(const QString &method) const
{
    QList<RecordedRequest> found;
    for (const RecordedRequest &request : m_server.requests()) {
        // Filters what the server has recorded at the time of the call; clearRequests empties what
        // this sees.
        if (methodOf(request) == method)
            found.append(request);
    }
    return found;
}

QString FakeIdentityService::methodOf(const RecordedRequest &request)
{
    const QString path = request.path();
    if (path == u"/v1/token")
        return QStringLiteral("token");
    // mid(13) drops the 13 characters of "/v1/accounts:", so "/v1/accounts:signUp" gives "signUp";
    // any other path gives an empty name.
    if (path.startsWith(u"/v1/accounts:"))
        return path.mid(13);
    if (path == u"/verify")
        return QStringLiteral("verify");
    return {};
}

void FakeIdentityService::handle(const RecordedRequest &request,
                                 const std::shared_ptr<PendingExchange> &exchange)
{
    const QString method = methodOf(request);
    // operator[] adds an empty queue for a name seen the first time; queued faults come before
    // every check, the API key and /verify included.
    auto &faults = m_faults[method];
    if (!faults.isEmpty()) {
        exchange->answer(faults.takeFirst());
        return;
    }
    exchange->answer(answer(method, request));
}

ScriptedAnswer FakeIdentityService::login(const Account &account)
{
    // Each sign-in adds a refresh token without removing the account's earlier ones, so all of
    // them keep working.
    const QString refreshToken = QStringLiteral("rt-") + randomText();
    m_refreshTokens.insert(refreshToken, account.localId);
    return reply({{QStringLiteral("localId"), account.localId},
                  {QStringLiteral("email"), account.email},
                  {QStringLiteral("idToken"), issueIDToken(account.localId)},
                  {QStringLiteral("refreshToken"), refreshToken},
                  {QStringLiteral("expiresIn"), QStringLiteral("3600")}});
}

void FakeIdentityService::sendMail(const QString &kind, const Account &account)
{
    const QString code = randomText();
    m_oobCodes.insert(code, account.email.toLower());
    QUrl link = origin();
    link.setPath(QStringLiteral("/verify"));
    link.setQuery(QStringLiteral("oob=") + code);
    const Mail mail{kind, account.email, link};
    m_mails.append(mail);
    // The observer runs before the answer is sent, so it sees the mail first.
    if (m_mailObserver)
        m_mailObserver(mail);
}

ScriptedAnswer FakeIdentityService::answer(const QString &method, const RecordedRequest &request)
{
    if (method == u"verify") {
        // take() removes the code, so visiting the same link a second time answers
        // INVALID_OOB_CODE; /verify needs neither POST nor the API key.
        const QString email =
            m_oobCodes.take(request.query().queryItemValue(QStringLiteral("oob")));
        if (email.isEmpty())
            return error(QStringLiteral("INVALID_OOB_CODE"));
        setVerified(email, true);
        return ScriptedAnswer::json(200, "{\"verified\":true}");
    }
    // A wrong HTTP method or unknown path answers 404 before the key is checked, so a bad key
    // there still gets NOT_FOUND.
    if (request.method != "POST" || method.isEmpty())
        return error(QStringLiteral("NOT_FOUND"), 404);
    if (request.query().queryItemValue(QStringLiteral("key")) != m_apiKey)
        return error(QStringLiteral("API_KEY_INVALID : API key not valid."));

    if (method == u"token") {
        const QUrlQuery form = formOf(request.body);
        const QString old = formValue(form, QStringLiteral("refresh_token"));
        if (formValue(form, QStringLiteral("grant_type")) != u"refresh_token" ||
            !m_refreshTokens.contains(old))
            return error(QStringLiteral("INVALID_REFRESH_TOKEN"));
        // Rotation: the old token is removed, so presenting it again answers
        // INVALID_REFRESH_TOKEN.
        const QString localId = m_refreshTokens.take(old);
        const QString rotated = QStringLiteral("rt-") + randomText();
        m_refreshTokens.insert(rotated, localId);
        return reply({{QStringLiteral("user_id"), localId},
                      {QStringLiteral("id_token"), issueIDToken(localId)},
                      {QStringLiteral("refresh_token"), rotated},
                      {QStringLiteral("expires_in"), QStringLiteral("3600")}});
    }

    QJsonObject body;
    try {
        // Every remaining method needs a JSON object body; fields it lacks read as empty strings.
        body = json::decodeObject(request.body);
    } catch (const json::DecodingError &) {
        return error(QStringLiteral("INVALID_JSON"));
    }
    const QString email = body.value(QStringLiteral("email")).toString();
    const QString password = body.value(QStringLiteral("password")).toString();
    const QString idToken = body.value(QStringLiteral("idToken")).toString();

    if (method == u"signUp") {
        // Checks run in this order: an address without "@" fails before the duplicate check, and
        // that before the length check, where 5 characters fail and 6 pass.
        if (!email.contains(u'@'))
            return error(QStringLiteral("INVALID_EMAIL"));
        if (m_accounts.contains(email.toLower()))
            return error(QStringLiteral("EMAIL_EXISTS"));
        if (password.size() < 6)
            return error(
                QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters"));
        // New accounts start unverified and without an Apple subject.
        const Account account{randomText(), email, password, false, {}};
        addAccount(account);
        return login(account);
    }
    if (method == u"signInWithPassword") {
        const auto found = account(email);
        // An unknown address and a wrong password give the same error; the address matches in any
        // case, the password only exactly.
        if (!found || found->password != password)
            return error(QStringLiteral("INVALID_LOGIN_CREDENTIALS"));
        return login(*found);
    }
    if (method == u"sendOobCode") {
        const QString kind = body.value(QStringLiteral("requestType")).toString();
        // VERIFY_EMAIL finds the account by ID token, PASSWORD_RESET by address; any other
        // requestType, none included, is INVALID_REQ_TYPE.
        if (kind == u"VERIFY_EMAIL") {
            const auto found = accountForIDToken(idToken);
            if (!found)
                return error(QStringLiteral("INVALID_ID_TOKEN"));
            sendMail(kind, *found);
            return reply({{QStringLiteral("email"), found->email}});
        }
        if (kind == u"PASSWORD_RESET") {
            const auto found = account(email);
            if (!found)
                return error(QStringLiteral("EMAIL_NOT_FOUND"));
            sendMail(kind, *found);
            return reply({{QStringLiteral("email"), found->email}});
        }
        return error(QStringLiteral("INVALID_REQ_TYPE"));
    }
    if (method == u"lookup") {
        const auto found = accountForIDToken(idToken);
        if (!found)
            return error(QStringLiteral("INVALID_ID_TOKEN"));
        // A current ID token answers a one-element "users" array.
        return reply(
            {{QStringLiteral("users"),
              QJsonArray{QJsonObject{{QStringLiteral("localId"), found->localId},
                                     {QStringLiteral("email"), found->email},
                                     {QStringLiteral("emailVerified"), found->verified}}}}});
    }
    if (method == u"signInWithIdp") {
        // "postBody" is form text inside the JSON, e.g. "id_token=abc&providerId=apple.com"; the
        // id_token value is kept as the subject as it stands.
        const QUrlQuery form = formOf(body.value(QStringLiteral("postBody")).toString().toUtf8());
        const QString subject = formValue(form, QStringLiteral("id_token"));
        if (formValue(form, QStringLiteral("providerId")) != u"apple.com" || subject.isEmpty())
            return error(QStringLiteral("INVALID_IDP_RESPONSE"));
        for (const Account &existing : std::as_const(m_accounts)) {
            if (existing.appleSubject != subject)
                continue;
            // An idToken asks to link, but this subject already belongs to an account, so linking
            // fails; without one the owner signs in.
            if (!idToken.isEmpty())
                return error(QStringLiteral("FEDERATED_USER_ID_ALREADY_LINKED"));
            return login(existing);
        }
        if (!idToken.isEmpty()) {
            const auto found = accountForIDToken(idToken);
            if (!found)
                return error(QStringLiteral("INVALID_ID_TOKEN"));
            // The write goes through the e-mail key, then the stored account is read again because
            // `found` is a copy taken before the change.
            m_accounts[found->email.toLower()].appleSubject = subject;
            return login(m_accounts.value(found->email.toLower()));
        }
        // With neither a known subject nor an idToken, a new verified account without a password
        // is made, its address built from its random localId.
        const QString localId = randomText();
        const Account account{
            localId, localId + QStringLiteral("@privaterelay.example"), {}, true, subject};
        addAccount(account);
        return login(account);
    }
    // A POST to a method name not handled above, such as "/v1/accounts:delete", ends here.
    return error(QStringLiteral("NOT_FOUND"), 404);
}

} // namespace wm::test

#include "moc_fakeidentityservice.cpp"
