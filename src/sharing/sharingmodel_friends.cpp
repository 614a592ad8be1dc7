// Finding friends: exact user-name search, friend requests, acceptance and removal, friend codes,
// and the names a message row shows.
#include "core/apperror.h"
#include "core/base64.h"
#include "core/cancellation.h"
#include "core/errordescription.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "core/rawurl.h"
#include "core/unicodetext.h"
#include "sharing/sharingfiletransfer.h"
#include "sharing/sharingmodel.h"

#include <QPointer>
#include <QRegularExpression>

namespace wm {

namespace {

const QRegularExpression &userNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\A[a-z0-9_]{3,24}\\z"));
    return pattern;
}

// Lower-cased, then "@", spaces, other white space and line breaks removed at both ends.
QString searchName(const QString &typed)
{
    const QString lower = typed.toLower();
    const auto strip = [](QChar c) { return c == u'@' || c.isSpace(); };
    qsizetype start = 0;
    qsizetype end = lower.size();
    while (start < end && strip(lower.at(start)))
        ++start;
    while (end > start && strip(lower.at(end - 1)))
        --end;
    return lower.mid(start, end - start);
}

AppError notAFriendCode()
{
    return AppError::invalid("这不是 Wrenmantle 好友码。");
}

// The value of the first query item named exactly `name`, percent escapes undone; none when
// there is no such item or it has no "=".
std::optional<QString> firstQueryValue(const QString &query, QStringView name)
{
    for (const QString &item : query.split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        const QString itemName = equals < 0 ? item : item.left(equals);
        if (QUrl::fromPercentEncoding(itemName.toUtf8()) != name)
            continue;
        if (equals < 0)
            return std::nullopt;
        return QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
    }
    return std::nullopt;
}

} // namespace

SharingUser SharingModel::readFriendCode(const QString &code)
{
    if (unicode::graphemeCount(code) > 4095)
        throw notAFriendCode();
    const QUrl url(code, QUrl::StrictMode);
    if (!url.isValid())
        throw notAFriendCode();
    // QUrl lower-cases scheme and host; both are compared as written.
    const rawurl::Origin written = rawurl::origin(code);
    if (written.scheme != u"wrenmantle" || written.host != u"friend")
        throw notAFriendCode();
    const std::optional<QString> data =
        firstQueryValue(url.query(QUrl::FullyEncoded), u"data");
    if (!data)
        throw notAFriendCode();
    QString text = *data;
    text.replace(u'-', u'+').replace(u'_', u'/');
    while (text.size() % 4 != 0)
        text.append(u'=');
    const std::optional<QByteArray> bytes = base64::decodeStrict(text);
    if (!bytes)
        throw notAFriendCode();
    return SharingUser::fromJsonBytes(*bytes);
}

// The frame of the people operations: what an operation took at its start, and whether its
// outcome still belongs to the account it started under.
struct SharingModel::PeopleOperation {
    QPointer<SharingModel> model;
    QUuid generation;

    bool isCurrent() const
    {
        return model && model->m_accountGeneration.isCurrent(generation) &&
               !model->m_deletingAccount && model->m_identity.has_value();
    }
    // After an await: stops the operation as cancelled when it no longer applies.
    void checkCurrent() const
    {
        if (!isCurrent())
            throw CancellationError();
    }
    // The one failure path: published only while the account is the one the operation began
    // under.
    void fail(const std::exception_ptr &failure) const
    {
        if (model && model->m_accountGeneration.isCurrent(generation))
            model->setError(errorDescription(failure));
    }
};

std::optional<SharingModel::PeopleOperation> SharingModel::beginPeopleOperation()
{
    if (!m_identity || m_deletingAccount || !ensureStartedUp())
        return std::nullopt;
    return PeopleOperation{this, m_accountGeneration.current()};
}

QCoro::Task<> SharingModel::search(QString username)
{
    co_await IdentityRead{this};
    const auto operation = beginPeopleOperation();
    if (!operation)
        co_return;
    const SharingAPI api = heldAPI(m_identity->token);
    const QString name = searchName(username);
    if (!userNamePattern().match(name).hasMatch()) {
        setError(tr8("请输入完整用户名。"));
        co_return;
    }
    try {
        const QString path = QStringLiteral("users?username=") + name;
        const UserSearch found = co_await api.get<UserSearch>(path);
        operation->checkCurrent();
        if (found.users.isEmpty()) {
            publish(m_searchResult, std::optional<SharingUser>(), &SharingModel::searchResultChanged);
            setError(tr8("没有找到这个用户名。"));
            co_return;
        }
        const SharingUser first = found.users.first();
        pinContact(first);
        publish(m_searchResult, std::optional<SharingUser>(first),
                &SharingModel::searchResultChanged);
    } catch (...) {
        operation->fail(std::current_exception());
    }
}

QCoro::Task<> SharingModel::requestFriend(SharingUser user)
{
    co_await IdentityRead{this};
    const auto operation = beginPeopleOperation();
    if (!operation)
        co_return;
    if (m_profile && m_profile->id == user.id)
        co_return;
    // Literals stay out of the awaited expressions (GCC 12 mishandles them there).
    const QByteArray method("POST");
    const QString path = QStringLiteral("friends");
    QJsonObject body;
    body.insert(QStringLiteral("userID"), user.id);
    co_await changeFriendship(*operation, user, true, method, path, body);
}

QCoro::Task<> SharingModel::acceptFriend(SharingUser user)
{
    co_await IdentityRead{this};
    const auto operation = beginPeopleOperation();
    if (!operation)
        co_return;
    const QByteArray method("POST");
    const QString path = QStringLiteral("friends/") + user.id + QStringLiteral("/accept");
    co_await changeFriendship(*operation, user, true, method, path, std::nullopt);
}

QCoro::Task<> SharingModel::removeFriend(SharingUser user)
{
    co_await IdentityRead{this};
    const auto operation = beginPeopleOperation();
    if (!operation)
        co_return;
    const QByteArray method("DELETE");
    const QString path = QStringLiteral("friends/") + user.id;
    co_await changeFriendship(*operation, user, false, method, path, std::nullopt);
}

QCoro::Task<> SharingModel::changeFriendship(PeopleOperation operation, SharingUser user, bool pin,
                                             QByteArray method, QString path,
                                             std::optional<QJsonObject> body)
{
    const SharingAPI api = heldAPI(m_identity->token);
    try {
        // The id is part of the path: UUID text only (pinning checks the same).
        if (pin)
            pinContact(user);
        else if (!json::uuidFromText(user.id))
            throw AppError::invalid("好友身份无效。");
        if (body)
            co_await api.send(method, path, *body);
        else
            co_await api.request(method, path);
        operation.checkCurrent();
    } catch (...) {
        operation.fail(std::current_exception());
        co_return;
    }
    co_await refresh();
}

QCoro::Task<> SharingModel::addFriend(QString code)
{
    co_await IdentityRead{this};
    const auto operation = beginPeopleOperation();
    if (!operation) {
        setError(tr8("请先创建自己的分享身份。"));
        co_return;
    }
    const SharingAPI api = heldAPI(m_identity->token);
    SharingUser record;
    try {
        const SharingUser coded = readFriendCode(code);
        if (!json::uuidFromText(coded.id))
            throw AppError::invalid("好友码无效。");
        const QString path = QStringLiteral("users/") + coded.id;
        record = co_await api.get<SharingUser>(path);
        operation->checkCurrent();
        if (record.publicKey != coded.publicKey)
            throw AppError::invalid("好友身份已变化，请让对方重新展示好友码。");
    } catch (...) {
        operation->fail(std::current_exception());
        co_return;
    }
    co_await requestFriend(record);
}

QString SharingModel::fileName(const SharingMessage &message) const
{
    const auto found = m_manifests.constFind(message.id);
    return found == m_manifests.constEnd() ? tr8("加密文件") : found->name;
}

QString SharingModel::friendName(const SharingMessage &message) const
{
    const auto found = m_knownUsers.constFind(message.senderID);
    if (found != m_knownUsers.constEnd())
        return found->displayName;
    if (m_profile && m_profile->id == message.senderID)
        return tr8("我");
    return tr8("一位好友");
}

std::optional<QUrl> SharingModel::downloadedFile(const SharingMessage &message) const
{
    // What lies there now: a copy removed or replaced (by a link, say) since is not shown as
    // downloaded.
    const auto found = m_downloads.constFind(message.id);
    if (found == m_downloads.constEnd() || !SharingFiles::isFinishedCopy(*found, message.byteCount))
        return std::nullopt;
    return QUrl::fromLocalFile(*found);
}

} // namespace wm
