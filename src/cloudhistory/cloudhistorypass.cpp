// The order of one sync pass: start conditions, account binding, listing, tombstones, uploads,
// the download window and the result.
#include "cloudhistory/cloudhistorypass.h"

#include "cloudhistory/cloudhistorypreflight.h"
#include "cloudhistory/historyfolderformat.h"
#include "core/apperror.h"
#include "core/localizedtext.h"
#include "platform/appfolders.h"

#include <QFileInfo>
#include <algorithm>

namespace wm {

namespace {

// Gives the local ids for binding when no history ids are passed, and the ids already offered for
// the download window.
QSet<QUuid> idsOf(const QList<ClipboardPayload> &payloads)
{
    QSet<QUuid> ids;
    for (const ClipboardPayload &payload : payloads)
        ids.insert(payload.id);
    return ids;
}

// The file of a record that cannot be read, as its zone names it: the asset that holds the
// payload, or the record's own file when it names none.
QString shownFile(const CloudRecord &record)
{
    const std::optional<CloudAsset> asset = record.asset(QStringLiteral("payload"));
    // A missing asset or an empty asset path falls back to the record's own file name. For
    // example, zone "Z" with the asset path "/tmp/q/a.json" gives "Z/a.json".
    const QString file = asset && !asset->filePath.isEmpty()
                             ? QFileInfo(asset->filePath).fileName()
                             : HistoryFolderFormat::recordFileName(record.recordID.recordName);
    return record.recordID.zoneName + QLatin1Char('/') + file;
}

// Erase-remove keeps the survivors in their original order.
void dropDeleted(QList<ClipboardPayload> &payloads, const QSet<QUuid> &deleted)
{
    payloads.erase(std::remove_if(payloads.begin(), payloads.end(),
                                  [&deleted](const ClipboardPayload &payload) {
                                      return deleted.contains(payload.id);
                                  }),
                   payloads.end());
}

} // namespace

QCoro::Task<CloudHistorySyncResult> CloudHistorySync::sync(QList<ClipboardPayload> payloads,
                                                           std::optional<QSet<QUuid>> historyIDs,
                                                           QSet<QUuid> evictedIDs)
{
    // A call made while sync is off, storage is not ready or a pass is already running returns the
    // empty result at once, without touching the status.
    if (!m_enabled || !m_storageReady || m_isSyncing)
        co_return CloudHistorySyncResult{};
    const bool configured =
        m_options.preflight ? m_options.preflight() : CloudHistoryPreflight::isConfigured();
    if (!configured) {
        setStatus(tr8("此版本尚未完成 iCloud 签名配置"));
        co_return CloudHistorySyncResult{};
    }
    // isSyncing goes on before the pass; every exit of run clears it, through finishEmpty,
    // complete or a direct call.
    setIsSyncing(true);
    setStatus(tr8("正在同步 iCloud 历史…"));
    const QString temporaryDirectory = m_options.temporaryDirectory
                                           ? m_options.temporaryDirectory()
                                           : platform::privateTemporaryDirectory();
    // The model may be gone when the pass resumes; from here on only the pass touches it.
    CloudHistoryPass pass(*this, m_database, temporaryDirectory);
    // The pass and its task live in this coroutine frame, so they survive every await; if the
    // model dies, the pass's QPointer turns null and isCurrent fails.
    auto running = pass.run(std::move(payloads), std::move(historyIDs), std::move(evictedIDs));
    CloudHistorySyncResult result = co_await running;
    co_return result;
}

// The generation is copied at construction; once the model's generation differs, the pass counts
// as stale.
CloudHistoryPass::CloudHistoryPass(CloudHistorySync &model, std::shared_ptr<CloudDatabase> database,
                                   QString temporaryDirectory)
    : m_model(&model), m_database(std::move(database)),
      m_temporaryDirectory(std::move(temporaryDirectory)), m_generation(model.m_generation)
{}

bool CloudHistoryPass::isCurrent() const
{
    // The QPointer is checked first, so the model's members are read only while the model exists.
    return m_model && m_model->m_enabled && m_model->m_storageReady &&
           m_model->m_generation == m_generation;
}

void CloudHistoryPass::ensureCurrent() const
{
    if (!isCurrent())
        throw StalePass{};
}

CloudHistoryAccountState &CloudHistoryPass::account() const
{
    // operator[] inserts an empty state for m_accountID when the account has none yet.
    return m_model->m_ledger.accounts[m_accountID];
}

CloudHistorySyncResult CloudHistoryPass::finishEmpty()
{
    if (m_model)
        m_model->setIsSyncing(false);
    return {};
}

CloudHistorySyncResult CloudHistoryPass::complete()
{
    // A stale pass drops everything it gathered and returns the empty result.
    if (!isCurrent())
        return finishEmpty();
    const CloudHistoryLedger &ledger = model().m_ledger;
    if (ledger.accountID) {
        // Every deletion known for the account is returned, including tombstones met in the
        // download window, and any downloaded payload with a deleted id is removed.
        m_result.deletedIDs.unite(ledger.accounts.value(*ledger.accountID).deletedIDs);
        dropDeleted(m_result.payloads, m_result.deletedIDs);
    }
    m_result.accountChanged = false;
    model().setIsSyncing(false);
    return m_result;
}

QCoro::Task<CloudHistorySyncResult> CloudHistoryPass::run(QList<ClipboardPayload> payloads,
                                                          std::optional<QSet<QUuid>> historyIDs,
                                                          QSet<QUuid> evictedIDs)
{
    try {
        auto statusRequest = m_database->accountStatus();
        CloudAccountStatus status = co_await statusRequest;
        ensureCurrent();
        // NoAccount gets the sign-in message; every other status except Available gets the
        // try-later message.
        if (status != CloudAccountStatus::Available) {
            model().setStatus(status == CloudAccountStatus::NoAccount
                                  ? tr8("请先在系统设置中登录 iCloud")
                                  : tr8("iCloud 暂时不可用，请稍后重试"));
            co_return finishEmpty();
        }
        auto nameRequest = m_database->userRecordName();
        m_accountID = co_await nameRequest;
        ensureCurrent();

        // Binding: items recorded under another account stay that account's.
        const QSet<QUuid> localIDs = historyIDs ? *historyIDs : idsOf(payloads);
        // bind is true only on an account switch: sync is switched off and saved, and the result
        // carries no payloads or deletions, with accountChanged set.
        if (model().m_ledger.bind(m_accountID, localIDs)) {
            model().m_ledger.enabled = false;
            model().setPublishedEnabled(false);
            model().saveState();
            model().setStatus(tr8("iCloud 账号已更换，同步已暂停；重新开启后不会上传旧账号的历史"));
            model().setIsSyncing(false);
            co_return CloudHistorySyncResult{{}, {}, true};
        }
        // If the binding cannot be saved, the pass ends before the zone is touched.
        if (!model().saveState())
            co_return finishEmpty();
        auto zoneSave = m_database->saveZone(QLatin1String(CloudHistorySync::zoneName));
        co_await zoneSave;
        ensureCurrent();

        auto listingRequest = fetchZoneChanges();
        QHash<QUuid, CloudRecord> listing = co_await listingRequest;
        for (auto it = listing.cbegin(); it != listing.cend(); ++it) {
            // A tombstone in the zone makes the id a known deletion that no longer needs writing.
            if (it->isTrueNumber(QStringLiteral("deleted"))) {
                account().deletedIDs.insert(it.key());
                account().pendingDeletionIDs.remove(it.key());
            }
        }
        if (!model().saveState())
            co_return finishEmpty();
        m_result.deletedIDs = account().deletedIDs;
        // This snapshot is what the pass returns if saving after a later tombstone fails.
        const QSet<QUuid> deletedAfterListing = m_result.deletedIDs;

        auto secondNameRequest = m_database->userRecordName();
        QString secondName = co_await secondNameRequest;
        // This is checked after listing, so no tombstone or upload is written for an account other
        // than the one just listed.
        if (secondName != m_accountID)
            throw StalePass{}; // the user switched accounts during the pass
        ensureCurrent();

        // Deletions booked after this point wait for the next pass.
        const QSet<QUuid> pending = account().pendingDeletionIDs;
        // Iterating a copy lets the loop remove ids from the live pending set.
        for (const QUuid &id : pending) {
            if (m_unlisted.contains(id))
                continue; // its record cannot be read now; it stays pending for a later pass
            ensureCurrent();
            const auto listed = listing.constFind(id);
            // The listed record, with its change tag, is passed so the tombstone overwrites it; an
            // unlisted id gets a new record.
            auto write = writeTombstone(
                id, listed == listing.cend() ? std::nullopt : std::optional<CloudRecord>(*listed));
            CloudRecord tombstone = co_await write;
            ensureCurrent();
            listing.insert(id, std::move(tombstone));
            account().pendingDeletionIDs.remove(id);
            // State is saved after each tombstone, so finished ones are not written again if the
            // pass stops midway.
            if (!model().saveState()) {
                model().setIsSyncing(false);
                co_return CloudHistorySyncResult{{}, deletedAfterListing, false};
            }
        }

        for (CloudHistorySync::EncodedPayload &upload :
             CloudHistorySync::selectEncodedUploads(payloads)) {
            const QUuid id = upload.payload.id;
            if (listing.contains(id) || m_unlisted.contains(id))
                continue; // in the zone already, live or deleted (or there but unreadable)
            ensureCurrent();
            const auto owner = model().m_ledger.owners.constFind(id);
            // Only items this account owns are uploaded; items with no owner or another owner stay
            // local.
            if (owner == model().m_ledger.owners.cend() || *owner != m_accountID)
                continue;
            if (account().deletedIDs.contains(id))
                continue;
            // this-> is needed because the loop variable is also named upload.
            auto uploading = this->upload(std::move(upload.payload), std::move(upload.json));
            CloudRecord stored = co_await uploading;
            // The stored record joins the listing, so it takes part in the download window as an
            // offered item.
            listing.insert(id, std::move(stored));
        }

        // The download window: the newest live records, by their recorded sizes.
        const QSet<QUuid> offeredIDs = idsOf(payloads);
        struct Listed {
            QUuid id;
            std::optional<QDateTime> date;
            CloudRecord record;
        };
        QList<Listed> remote;
        remote.reserve(listing.size());
        for (auto it = listing.cbegin(); it != listing.cend(); ++it)
            remote.append(Listed{it.key(), it->date(QStringLiteral("createdAt")), *it});
        // The window walks the records in the order precedes gives by createdAt and id.
        std::sort(remote.begin(), remote.end(), [](const Listed &a, const Listed &b) {
            return CloudHistorySync::precedes(a.date, a.id, b.date, b.id);
        });
        int taken = 0;
        qint64 takenBytes = 0;
        for (const Listed &entry : remote) {
            // A tombstone found here is remembered as a deletion but never takes room in the
            // window.
            if (entry.record.isTrueNumber(QStringLiteral("deleted"))) {
                account().deletedIDs.insert(entry.id);
                continue;
            }
            if (account().deletedIDs.contains(entry.id))
                continue;
            const std::optional<qint64> byteCount =
                entry.record.integer(QStringLiteral("byteCount"));
            // A record with a missing, non-positive or oversized byteCount could never fit, so it
            // is skipped without counting.
            if (!byteCount || *byteCount <= 0 || *byteCount > CloudHistorySync::maximumBytes)
                continue;
            // With a byte budget of, say, 100 and 90 taken, a record of 20 is skipped, but a later
            // record of 5 still fits.
            if (taken >= CloudHistorySync::maximumItems ||
                takenBytes + *byteCount > CloudHistorySync::maximumBytes)
                continue; // an older, smaller record may still fit
            // Offered and evicted items use up room in the window but are not fetched, so the
            // window matches what the local history already holds.
            if (offeredIDs.contains(entry.id) || evictedIDs.contains(entry.id)) {
                ++taken;
                takenBytes += *byteCount;
                continue; // here already, or removed here on purpose
            }
            ensureCurrent();
            std::optional<ClipboardPayload> downloaded;
            // full starts as the listed record, so shownFile can name a file even when the fetch
            // throws.
            CloudRecord full = entry.record;
            bool deleted = false;
            try {
                // An unknownItem error is ignored silently; any other store error becomes the
                // pass's skipped-record status.
                auto fetch = m_database->fetchRecord(entry.record.recordID);
                full = co_await fetch;
                ensureCurrent();
                deleted = full.isTrueNumber(QStringLiteral("deleted"));
                if (!deleted)
                    downloaded = payload(full, entry.id);
            } catch (const CloudError &error) {
                // Gone since the listing: the next pass sees what took its place.
                if (error.code() != CloudErrorCode::unknownItem)
                    skip(CloudHistorySync::message(std::current_exception()));
            } catch (const AppError &error) {
                skip(LocalizedText(QStringLiteral("同步文件夹中的“{{0}}”无法读取（{{1}}），已跳过。"),
                                     {shownFile(full), error.message()})
                         .resolved());
            }
            // Neither a tombstone nor a readable payload came back, so the record takes no room in
            // the window.
            if (!deleted && !downloaded)
                continue; // left out; an older record takes its room in the window
            ++taken;
            takenBytes += *byteCount;
            if (deleted) {
                account().deletedIDs.insert(entry.id);
                continue;
            }
            // A downloaded item belongs to this account, so later passes never upload it under
            // another one.
            model().m_ledger.owners.insert(entry.id, m_accountID);
            m_result.payloads.append(std::move(*downloaded));
        }

        ensureCurrent();
        if (!model().saveState())
            co_return finishEmpty();
        // The first skipped record's sentence replaces the synced message.
        model().setStatus(m_skipped ? *m_skipped : tr8("iCloud 历史已同步"));
        co_return complete();
    } catch (const StalePass &) {
        // A stale pass leaves the status alone and clears only isSyncing.
        co_return finishEmpty();
    } catch (...) {
        // Any other failure sets its message only while the pass is current; complete still
        // returns the downloads gathered so far, minus known deletions.
        const std::exception_ptr error = std::current_exception();
        if (isCurrent())
            model().setStatus(CloudHistorySync::message(error));
        co_return complete();
    }
}

} // namespace wm
