#include "cloudhistory/cloudhistoryledger.h"

#include "core/jsoncoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace wm {

namespace {

QUuid uuidOf(const QJsonValue &value)
{
    if (!value.isString())
        throw json::DecodingError(QStringLiteral("an identifier is not text"));
    const std::optional<QUuid> id = json::uuidFromText(value.toString());
    if (!id)
        throw json::DecodingError(QStringLiteral("an identifier is not a UUID"));
    return *id;
}

QSet<QUuid> uuidSet(const QJsonArray &array)
{
    QSet<QUuid> ids;
    for (const QJsonValue &value : array)
        ids.insert(uuidOf(value));
    return ids;
}

CloudHistoryAccountState accountFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        throw json::DecodingError(QStringLiteral("an account entry is not an object"));
    const QJsonObject object = value.toObject();
    return CloudHistoryAccountState{
        uuidSet(json::requireArray(object, QStringLiteral("deletedIDs"))),
        uuidSet(json::requireArray(object, QStringLiteral("pendingDeletionIDs")))};
}

} // namespace

bool CloudHistoryLedger::bind(const QString &account, const QSet<QUuid> &localIDs)
{
    const std::optional<QString> previous = accountID;
    for (const QUuid &id : localIDs) {
        if (!owners.contains(id))
            owners.insert(id, previous.value_or(account));
    }
    accountID = account;
    if (!accounts.contains(account))
        accounts.insert(account, {});
    if (!previous) {
        CloudHistoryAccountState &state = accounts[account];
        state.deletedIDs.unite(unboundDeletions);
        state.pendingDeletionIDs.unite(unboundDeletions);
        unboundDeletions.clear();
        return false;
    }
    return *previous != account;
}

void CloudHistoryLedger::recordDeletion(const QSet<QUuid> &ids)
{
    if (!accountID) {
        unboundDeletions.unite(ids);
        return;
    }
    for (const QUuid &id : ids) {
        const QString owner = owners.value(id, *accountID);
        CloudHistoryAccountState &state = accounts[owner];
        state.deletedIDs.insert(id);
        state.pendingDeletionIDs.insert(id);
    }
}

QByteArray CloudHistoryLedger::toJsonBytes() const
{
    QJsonObject object;
    object.insert(QStringLiteral("enabled"), enabled);
    json::putOptional(object, QStringLiteral("accountID"), accountID);
    QJsonArray ownerPairs;
    for (auto it = owners.cbegin(); it != owners.cend(); ++it) {
        ownerPairs.append(json::uuidText(it.key()));
        ownerPairs.append(it.value());
    }
    object.insert(QStringLiteral("owners"), ownerPairs);
    QJsonObject accountObjects;
    for (auto it = accounts.cbegin(); it != accounts.cend(); ++it) {
        QJsonObject entry;
        entry.insert(QStringLiteral("deletedIDs"), json::uuidArray(it->deletedIDs.values()));
        entry.insert(QStringLiteral("pendingDeletionIDs"),
                     json::uuidArray(it->pendingDeletionIDs.values()));
        accountObjects.insert(it.key(), entry);
    }
    object.insert(QStringLiteral("accounts"), accountObjects);
    object.insert(QStringLiteral("unboundDeletions"), json::uuidArray(unboundDeletions.values()));
    return json::encode(object);
}

CloudHistoryLedger CloudHistoryLedger::fromJsonBytes(const QByteArray &bytes)
{
    const QJsonObject object = json::decodeObject(bytes);
    CloudHistoryLedger ledger;
    ledger.enabled = json::requireBool(object, QStringLiteral("enabled"));
    ledger.accountID = json::optionalString(object, QStringLiteral("accountID"));

    const QJsonArray ownerPairs = json::requireArray(object, QStringLiteral("owners"));
    if (ownerPairs.size() % 2 != 0)
        throw json::DecodingError(QStringLiteral("\"owners\" has an odd number of elements"));
    for (qsizetype i = 0; i < ownerPairs.size(); i += 2) {
        const QUuid id = uuidOf(ownerPairs.at(i));
        const QJsonValue account = ownerPairs.at(i + 1);
        if (!account.isString())
            throw json::DecodingError(QStringLiteral("an owner is not text"));
        ledger.owners.insert(id, account.toString()); // a later pair wins
    }

    const QJsonObject accountObjects = json::requireObject(object, QStringLiteral("accounts"));
    for (auto it = accountObjects.constBegin(); it != accountObjects.constEnd(); ++it)
        ledger.accounts.insert(it.key(), accountFromJson(it.value()));
    ledger.unboundDeletions =
        uuidSet(json::requireArray(object, QStringLiteral("unboundDeletions")));
    return ledger;
}

CloudHistoryLedger CloudHistoryLedger::salvage(const QByteArray &bytes)
{
    CloudHistoryLedger ledger;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return ledger;
    const QJsonObject object = document.object();
    const QJsonObject accountObjects = object.value(QStringLiteral("accounts")).toObject();
    for (auto it = accountObjects.constBegin(); it != accountObjects.constEnd(); ++it) {
        try {
            ledger.accounts.insert(it.key(), accountFromJson(it.value()));
        } catch (const json::DecodingError &) {
            // this entry is lost; the others still count
        }
    }
    for (const QJsonValue &value : object.value(QStringLiteral("unboundDeletions")).toArray()) {
        if (const std::optional<QUuid> id = json::uuidFromText(value.toString()))
            ledger.unboundDeletions.insert(*id);
    }
    return ledger;
}

} // namespace wm
