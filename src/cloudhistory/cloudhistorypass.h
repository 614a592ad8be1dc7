#pragma once

#include "cloudhistory/clouddatabase.h"
#include "cloudhistory/cloudhistorysync.h"

#include <QHash>
#include <QPointer>

namespace wm {

// One sync pass of a CloudHistorySync, from the account check to the result. It lives in the
// frame of the sync call and holds the model weakly: after every wait it asks whether the pass
// is still current (the model exists, sync is on, storage is ready, the generation is the
// pass's own) and ends quietly when not.
//
// In order: bind the ledger to the signed-in account (another account than the bound one
// pauses sync), list the whole zone (tombstones become known deletions), write the pending
// deletions as tombstones, upload the newest local items the zone lacks that belong to this
// account, download the newest remote items this computer lacks within maximumItems and
// maximumBytes, and answer the downloads with every deletion known for the account.
class CloudHistoryPass {
public:
    CloudHistoryPass(CloudHistorySync &model, std::shared_ptr<CloudDatabase> database,
                     QString temporaryDirectory);

    // Runs the pass; the model has already set isSyncing and the status. Never throws.
    QCoro::Task<CloudHistorySyncResult> run(QList<ClipboardPayload> payloads,
                                            std::optional<QSet<QUuid>> historyIDs,
                                            QSet<QUuid> evictedIDs);

    // ---- record level ---------------------------------------------------------------------------
    // The whole zone by item id, listing only "createdAt", "deleted" and "byteCount", pageSize
    // records a page; names that are no UUID and other record types are skipped. A record the
    // store could not read is left out and noted (the pass ends with its sentence as the status),
    // so one bad file never blocks the rest; a page that cannot be read fails the listing.
    QCoro::Task<QHash<QUuid, CloudRecord>> fetchZoneChanges();
    // Saves the payload as a live record, its JSON as an asset file written to the private
    // temporary folder (0600) and removed whatever happens. A record of that name saved meanwhile
    // elsewhere is answered instead, unchanged.
    QCoro::Task<CloudRecord> upload(ClipboardPayload payload, QByteArray json);
    // Turns the known record (or a new one) into a tombstone; a conflict is retried with the
    // stored record, at most three saves in all.
    QCoro::Task<CloudRecord> writeTombstone(QUuid id, std::optional<CloudRecord> existing);
    // The payload of a live full record, checked against the payload rules and the record's id.
    // An asset over maximumBytes is refused before it is read.
    static ClipboardPayload payload(const CloudRecord &record, const QUuid &id);

private:
    // Thrown by ensureCurrent; ends the pass quietly.
    struct StalePass {};

    void ensureCurrent() const;
    // Current by the switch, storage and generation (the model's lifetime included).
    bool isCurrent() const;
    CloudHistorySync &model() const { return *m_model; }
    CloudHistoryAccountState &account() const;
    // isSyncing off and the empty result (the model may be gone).
    CloudHistorySyncResult finishEmpty();
    // The end of a pass that got as far as the zone: the downloads minus every known deletion.
    CloudHistorySyncResult complete();
    CloudRecord newRecord(const QUuid &id) const;
    // Notes a record left out; the first one's sentence, naming its file, becomes the status the
    // pass ends with instead of "synced".
    void skip(const QString &sentence);

    QPointer<CloudHistorySync> m_model;
    std::shared_ptr<CloudDatabase> m_database;
    QString m_temporaryDirectory;
    int m_generation;
    QString m_accountID;
    CloudHistorySyncResult m_result;
    std::optional<QString> m_skipped;
    QSet<QUuid> m_unlisted; // ids whose records could not be listed: neither uploaded nor
                            // turned into tombstones by this pass
};

} // namespace wm
