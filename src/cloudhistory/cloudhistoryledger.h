#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

// The history sync's own bookkeeping: the user's switch, the account the local history is
// bound to, which account each item belongs to and which deletions still have to reach the
// shared store. Stored whole as "CloudHistory/state.json" in the application folder.
namespace wm {

struct CloudHistoryAccountState {
    QSet<QUuid> deletedIDs;         // deleted here, or found as tombstones in the account's zone
    QSet<QUuid> pendingDeletionIDs; // deleted here, tombstone not written yet (⊆ deletedIDs)

    bool operator==(const CloudHistoryAccountState &) const = default;
};

struct CloudHistoryLedger {
    bool enabled = false;
    std::optional<QString> accountID;
    QHash<QUuid, QString> owners;
    QMap<QString, CloudHistoryAccountState> accounts;
    QSet<QUuid> unboundDeletions; // deleted while no account was bound

    bool operator==(const CloudHistoryLedger &) const = default;

    // Binds the ledger to the account. Local ids without an owner get the previously bound
    // account (or this one when there was none); deletions made while unbound go to the first
    // account bound. True only when a different account was bound before.
    bool bind(const QString &account, const QSet<QUuid> &localIDs);
    // Books local deletions against the account that owns each item (the bound account for
    // items without an owner), or as unbound deletions while no account is bound.
    void recordDeletion(const QSet<QUuid> &ids);

    // The file's JSON: "owners" is a flat array alternating item UUID text and account ID,
    // sets are arrays of upper-case UUID text, "accountID" is left out when there is none.
    QByteArray toJsonBytes() const;
    // Throws json::DecodingError when a required key is missing or of the wrong type, or when
    // "owners" is not an array of even length of texts with UUIDs in the key places.
    static CloudHistoryLedger fromJsonBytes(const QByteArray &bytes);
    // What can still be read from a file that does not decode: the account entries that decode
    // on their own and the UUIDs of "unboundDeletions"; everything else is empty.
    static CloudHistoryLedger salvage(const QByteArray &bytes);
};

} // namespace wm
