/*
 * Stands in for a cloud record store during tests by keeping zones of records in memory and asset
 * bytes as files under a downloads directory. Every async operation first passes through
 * answerLater, which counts the call, can yield to the event loop, runs the beforeAnswer hook and
 * then throws any fault queued with failNext. Saved records keep their asset fields as empty
 * placeholders, while the real file paths sit beside them in Stored.assets; materialized joins the
 * two when a record is fetched. Test-side helpers such as put, stored and storedAsset reach the
 * same zones directly, with no fault or call counting.
 */
#include "support/inmemoryclouddatabase.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <chrono>
#include <unistd.h>

namespace wm::test {

InMemoryCloudDatabase::InMemoryCloudDatabase(QString account, QObject *parent)
    : CloudDatabase(parent), m_account(std::move(account))
{}

// With notify false the account changes silently, so a test can check code that must notice the
// change without the signal.
void InMemoryCloudDatabase::switchAccount(const QString &account, bool notify)
{
    m_account = account;
    if (notify)
        Q_EMIT accountChanged();
}

void InMemoryCloudDatabase::failNext(Operation operation, const CloudError &error)
{
    // Faults queue per operation and are used up one per call in the order added, so two failNext
    // calls fail the next two calls of that operation.
    m_faults[operation].append(error);
}

void InMemoryCloudDatabase::failInListing(const QString &recordName, const CloudError &error)
{
    // Unlike failNext, this fault stays for every later listing and affects only that record's
    // entry, not the whole fetch.
    m_listingFaults.insert(recordName, error);
}

QCoro::Task<> InMemoryCloudDatabase::answerLater(Operation operation)
{
    // The call is counted before any fault is thrown, so failed calls count too.
    ++m_calls[operation];
    // A zero sleep still returns to the event loop, so callers see the answer arrive after their
    // own code has gone on.
    if (!answersAtOnce)
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (beforeAnswer)
        beforeAnswer(operation);
    QList<CloudError> &faults = m_faults[operation];
    if (!faults.isEmpty())
        throw faults.takeFirst();
}

QCoro::Task<CloudAccountStatus> InMemoryCloudDatabase::accountStatus()
{
    auto wait = answerLater(Operation::AccountStatus);
    co_await wait;
    co_return status;
}

QCoro::Task<QString> InMemoryCloudDatabase::userRecordName()
{
    auto wait = answerLater(Operation::UserRecordName);
    co_await wait;
    QString account = m_account; // co_return would move from a member
    co_return account;
}

QCoro::Task<> InMemoryCloudDatabase::saveZone(QString zoneName)
{
    auto wait = answerLater(Operation::SaveZone);
    co_await wait;
    zones()[zoneName]; // made when missing
}

QCoro::Task<CloudZoneChanges>
InMemoryCloudDatabase::fetchZoneChanges(QString zoneName, std::optional<QString> changeToken,
                                        QStringList desiredKeys, int resultsLimit)
{
    auto wait = answerLater(Operation::FetchZoneChanges);
    co_await wait;
    if (!zones().contains(zoneName))
        throw CloudError(CloudErrorCode::zoneNotFound, QStringLiteral("Zone not found"));
    const Zone &zone = zones()[zoneName];
    CloudZoneChanges page;
    // The change token is the last record name listed, and the zone is ordered by name. With
    // records a, b, c and a limit of 2, the first page returns a and b with token b, and the next
    // call resumes at c.
    auto it = changeToken ? zone.upperBound(*changeToken) : zone.cbegin();
    for (; it != zone.cend() && page.results.size() < resultsLimit; ++it) {
        CloudRecordResult result;
        result.recordID = it->record.recordID;
        if (m_listingFaults.contains(it.key())) {
            // A faulted entry carries only its ID and error, with no record.
            result.error = std::make_shared<CloudError>(*m_listingFaults.constFind(it.key()));
        } else {
            CloudRecord partial = it->record;
            // Only the desired keys are kept, so an empty list gives records with no fields. Asset
            // fields here stay empty placeholders because they are not materialized.
            partial.fields.clear();
            for (const QString &key : desiredKeys) {
                if (it->record.fields.contains(key))
                    partial.fields.insert(key, it->record.fields.value(key));
            }
            result.record = partial;
        }
        page.changeToken = it.key();
        page.results.append(result);
    }
    // A limit of 0 on a non-empty zone returns an empty page with moreComing set and no token.
    page.moreComing = it != zone.cend();
    co_return page;
}

CloudRecord InMemoryCloudDatabase::materialized(const Stored &stored) const
{
    CloudRecord record = stored.record;
    // Puts each kept asset path back into its field, replacing the empty placeholder that
    // saveRecord or put left there.
    for (auto it = stored.assets.cbegin(); it != stored.assets.cend(); ++it)
        record.fields.insert(it.key(), CloudAsset{it.value()});
    return record;
}

QString InMemoryCloudDatabase::keepBytes(const QByteArray &bytes)
{
    const QString path =
        QDir(m_downloads.path()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

std::optional<QString> InMemoryCloudDatabase::keepFile(const QString &source)
{
    // A second name for the uploaded file: it stays when the uploader removes its own.
    const QString path =
        QDir(m_downloads.path()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    // A hard link is tried first, and copying is the fallback, for example when the two paths are
    // on different file systems. Both failing gives nullopt.
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()) == 0 ||
        QFile::copy(source, path))
        return path;
    return std::nullopt;
}

QCoro::Task<CloudRecord> InMemoryCloudDatabase::fetchRecord(CloudRecordID recordID)
{
    auto wait = answerLater(Operation::FetchRecord);
    co_await wait;
    // A missing zone becomes an empty zone here, so it reports unknownItem rather than
    // zoneNotFound.
    const Zone zone = zones().value(recordID.zoneName);
    if (!zone.contains(recordID.recordName))
        throw CloudError(CloudErrorCode::unknownItem, QStringLiteral("Record not found"));
    co_return materialized(zone.value(recordID.recordName));
}

QCoro::Task<CloudRecord> InMemoryCloudDatabase::saveRecord(CloudRecord record)
{
    auto wait = answerLater(Operation::SaveRecord);
    co_await wait;
    if (!zones().contains(record.recordID.zoneName))
        throw CloudError(CloudErrorCode::zoneNotFound, QStringLiteral("Zone not found"));
    Zone &zone = zones()[record.recordID.zoneName];
    const auto existing = zone.constFind(record.recordID.recordName);
    // A tag mismatch on an existing record is a conflict. A new record name is accepted whatever
    // its tag.
    if (existing != zone.cend() && existing->record.changeTag != record.changeTag) {
        throw CloudError(
            CloudErrorCode::serverRecordChanged, QStringLiteral("Server record changed"),
            conflictsCarryServerRecord ? std::optional<CloudRecord>(materialized(*existing))
                                       : std::nullopt);
    }
    // Each save or put takes the next number from a shared counter, so a record stored with tag 3
    // then saved again gets a higher tag.
    record.changeTag = QString::number(m_nextTag++);
    // The answer keeps the caller's asset files, as a real store's saved record does.
    const CloudRecord answer = record;
    Stored stored;
    for (auto it = record.fields.begin(); it != record.fields.end(); ++it) {
        if (const CloudAsset *asset = std::get_if<CloudAsset>(&it.value())) {
            const std::optional<QString> kept = keepFile(asset->filePath);
            if (!kept)
                throw CloudError(CloudErrorCode::internalError,
                                 QStringLiteral("Asset file cannot be read"));
            stored.assets.insert(it.key(), *kept);
            // The stored record keeps an empty asset, and the real path lives only in
            // stored.assets. A failed keep throws before anything is inserted.
            it.value() = CloudAsset{};
        }
    }
    stored.record = record;
    zone.insert(record.recordID.recordName, stored);
    co_return answer;
}

bool InMemoryCloudDatabase::hasZone(const QString &zoneName) const
{
    return zones().contains(zoneName);
}

// Seeds a record directly: no call is counted, no fault is applied, there is no tag check, and the
// zone is created if it is missing.
CloudRecord InMemoryCloudDatabase::put(CloudRecord record,
                                       const std::optional<QByteArray> &payloadBytes)
{
    Stored stored;
    if (payloadBytes) {
        stored.assets.insert(QStringLiteral("payload"), keepBytes(*payloadBytes));
        record.fields.insert(QStringLiteral("payload"), CloudAsset{});
    }
    record.changeTag = QString::number(m_nextTag++);
    stored.record = record;
    zones()[record.recordID.zoneName].insert(record.recordID.recordName, stored);
    return record;
}

std::optional<CloudRecord> InMemoryCloudDatabase::stored(const QString &zoneName,
                                                         const QString &recordName) const
{
    const Zone zone = zones().value(zoneName);
    if (!zone.contains(recordName))
        return std::nullopt;
    // The record comes back with empty asset placeholders. Use storedAsset for the bytes.
    return zone.value(recordName).record;
}

std::optional<QByteArray> InMemoryCloudDatabase::storedAsset(const QString &zoneName,
                                                             const QString &recordName,
                                                             const QString &key) const
{
    const Zone zone = zones().value(zoneName);
    if (!zone.contains(recordName) || !zone.value(recordName).assets.contains(key))
        return std::nullopt;
    QFile file(zone.value(recordName).assets.value(key));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QStringList InMemoryCloudDatabase::recordNames(const QString &zoneName) const
{
    // Names come back in the zone's key order, sorted by name.
    return zones().value(zoneName).keys();
}

} // namespace wm::test

#include "moc_inmemoryclouddatabase.cpp"
