/*
 * Reads and writes the history-sync ledger as JSON and keeps its account bookkeeping.
 * fromJsonBytes decodes strictly through the json::fast reader: the readLedger, readAccount and
 * uuidSet templates parse each part, and any bad value throws json::DecodingError. salvage reads
 * the same text with QJsonDocument and keeps only the parts that decode on their own. bind decides
 * which account owns local items and hands over deletions made while no account was bound.
 * recordDeletion books each deletion against its owner's account, so later passes know which zone
 * needs a tombstone.
 */
#include "cloudhistory/cloudhistoryledger.h"

#include "core/jsoncoding.h"
#include "core/jsonfast.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace wm {

namespace {

// A null (non-text) entry and a text that is not a UUID both throw, so one bad id fails the whole
// decode.
QUuid uuidOf(const std::optional<QString> &text)
{
    if (!text)
        throw json::DecodingError(QStringLiteral("an identifier is not text"));
    const std::optional<QUuid> id = json::uuidFromText(*text);
    if (!id)
        throw json::DecodingError(QStringLiteral("an identifier is not a UUID"));
    return *id;
}

// Duplicate ids in the array collapse into one set member.
template <typename Fields> QSet<QUuid> uuidSet(const Fields &fields, std::string_view key)
{
    QSet<QUuid> ids;
    for (const std::optional<QString> &text : fields.requireTextArray(key))
        ids.insert(uuidOf(text));
    return ids;
}

template <typename Fields> CloudHistoryAccountState readAccount(const Fields &fields)
{
    return CloudHistoryAccountState{uuidSet(fields, "deletedIDs"),
                                    uuidSet(fields, "pendingDeletionIDs")};
}

constexpr const char *accountNotAnObject = "an account entry is not an object";

template <typename Fields> CloudHistoryLedger readLedger(const Fields &fields)
{
    CloudHistoryLedger ledger;
    ledger.enabled = fields.requireBool("enabled");
    ledger.accountID = fields.optionalString("accountID");

    const QList<std::optional<QString>> ownerPairs = fields.requireTextArray("owners");
    // Even indexes hold item UUIDs and odd indexes hold account IDs. For example,
    // ["uuidA","acct1","uuidB","acct2"] gives two owners, while a three-element array throws
    // before any pair is read.
    if (ownerPairs.size() % 2 != 0)
        throw json::DecodingError(QStringLiteral("\"owners\" has an odd number of elements"));
    for (qsizetype i = 0; i < ownerPairs.size(); i += 2) {
        const QUuid id = uuidOf(ownerPairs.at(i));
        const std::optional<QString> &account = ownerPairs.at(i + 1);
        if (!account)
            throw json::DecodingError(QStringLiteral("an owner is not text"));
        ledger.owners.insert(id, *account); // a later pair wins
    }

    // Each member of "accounts" becomes an account entry keyed by its member name;
    // accountNotAnObject is the message handed over for a member that is not an object.
    fields.forEachMember("accounts", accountNotAnObject,
                         [&ledger](const QString &account, const Fields &entry) {
                             ledger.accounts.insert(account, readAccount(entry));
                         });
    ledger.unboundDeletions = uuidSet(fields, "unboundDeletions");
    return ledger;
}

} // namespace

// previous is captured before accountID is overwritten, so a first binding can be told from a
// switch. Bound to "a", bind("b", {x}) with x unowned gives x the owner "a" and returns true.
// Unbound, bind("a", {x}) gives x the owner "a" and returns false.
bool CloudHistoryLedger::bind(const QString &account, const QSet<QUuid> &localIDs)
{
    const std::optional<QString> previous = accountID;
    for (const QUuid &id : localIDs) {
        if (!owners.contains(id))
            owners.insert(id, previous.value_or(account));
    }
    accountID = account;
    // An empty entry is added so the bound account appears in the file even before it has any
    // deletions.
    if (!accounts.contains(account))
        accounts.insert(account, {});
    if (!previous) {
        CloudHistoryAccountState &state = accounts[account];
        // Unbound deletions go into both sets, so the next pass writes their tombstones and
        // pendingDeletionIDs stays a subset of deletedIDs.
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
        // An item without an owner falls to the bound account; operator[] creates the owner's
        // account entry when it is missing.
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
    // QHash iteration order is unspecified, so the pair order can differ between writes; the
    // reader accepts pairs in any order.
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
    // The generic lambda lets readDocument pass its own fields type into the readLedger template.
    return json::fast::readDocument(bytes, [](const auto &fields) { return readLedger(fields); });
}

// "enabled", "accountID" and "owners" are not recovered, so a salvaged ledger starts switched off
// and unbound.
CloudHistoryLedger CloudHistoryLedger::salvage(const QByteArray &bytes)
{
    CloudHistoryLedger ledger;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return ledger;
    const QJsonObject object = document.object();
    const QJsonObject accountObjects = object.value(QStringLiteral("accounts")).toObject();
    for (auto it = accountObjects.constBegin(); it != accountObjects.constEnd(); ++it) {
        if (!it.value().isObject())
            continue; // this entry is lost
        // readAccount needs both UUID arrays valid, so an entry with one bad id is dropped whole.
        try {
            ledger.accounts.insert(it.key(),
                                   readAccount(json::fast::GenericFields(it.value().toObject())));
        } catch (const json::DecodingError &) {
            // this entry is lost; the others still count
        }
    }
    for (const QJsonValue &value : object.value(QStringLiteral("unboundDeletions")).toArray()) {
        // Each value is checked on its own: values that uuidFromText rejects are dropped without
        // failing the rest.
        if (const std::optional<QUuid> id = json::uuidFromText(value.toString()))
            ledger.unboundDeletions.insert(*id);
    }
    return ledger;
}

} // namespace wm
