// The record level of a pass: listing the zone, uploading a payload with its asset file,
// writing a tombstone and reading a payload back from a full record.
#include "cloudhistory/cloudhistorypass.h"

#include "cloudhistory/newfile.h"
#include "core/apperror.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace wm {

namespace {

const QString deletedKey = QStringLiteral("deleted");
const QString byteCountKey = QStringLiteral("byteCount");
const QString createdAtKey = QStringLiteral("createdAt");
const QString payloadKey = QStringLiteral("payload");

// The asset file of one upload; removed when the upload ends, however it ends.
class AssetFile {
public:
    // Only remembers the path; nothing exists on disk until write() creates the file.
    explicit AssetFile(QString path) : m_path(std::move(path)) {}
    ~AssetFile()
    {
        // Unlinks only a file this object created, so a file already at the path when O_EXCL
        // refused it is left alone.
        if (m_created)
            ::unlink(QFile::encodeName(m_path).constData());
    }
    AssetFile(const AssetFile &) = delete;
    AssetFile &operator=(const AssetFile &) = delete;

    // A new file, readable by us only; never an existing file or a link in its place.
    void write(const QByteArray &bytes)
    {
        const QByteArray native = QFile::encodeName(m_path);
        // O_EXCL makes open fail if any file is already there, and O_NOFOLLOW makes it fail if the
        // last path component is a symbolic link. Either failure is reported through
        // failure(errno).
        const int fd =
            ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            throw failure(errno);
        // Set before writing, so a file left half-written by a failed write is still unlinked by
        // the destructor.
        m_created = true;
        const int error = newfile::writeAndClose(fd, bytes, /*flushToDisk=*/false);
        if (error != 0)
            throw failure(error);
    }
    const QString &path() const { return m_path; }

private:
    AppError failure(int error) const
    {
        return AppError::unavailable(
            LocalizedText(QStringLiteral("无法写入文件“{{0}}”（{{1}}），原有内容已保留。"),
                            {QFileInfo(m_path).fileName(), qt_error_string(error)}));
    }

    QString m_path;
    bool m_created = false;
};

} // namespace

// Keeps the first sentence of the pass; later skips never replace it.
void CloudHistoryPass::skip(const QString &sentence)
{
    if (!m_skipped)
        m_skipped = sentence;
}

CloudRecord CloudHistoryPass::newRecord(const QUuid &id) const
{
    CloudRecord record;
    record.recordType = QLatin1String(CloudHistorySync::recordType);
    record.recordID = {QLatin1String(CloudHistorySync::zoneName), json::uuidText(id)};
    return record;
}

// Pages through the zone, passing each page's change token to the next request until moreComing is
// false. Only the three listed keys are requested, so the listing does not fetch payload assets.
// The result is keyed by UUID, and a later page's record for the same id replaces the earlier one.
QCoro::Task<QHash<QUuid, CloudRecord>> CloudHistoryPass::fetchZoneChanges()
{
    const QStringList desiredKeys{createdAtKey, deletedKey, byteCountKey};
    QHash<QUuid, CloudRecord> listing;
    std::optional<QString> token;
    for (;;) {
        auto request = m_database->fetchZoneChanges(QLatin1String(CloudHistorySync::zoneName),
                                                    token, desiredKeys, CloudHistorySync::pageSize);
        CloudZoneChanges page = co_await request;
        // Runs after every awaited page, before the page is used, since the pass may have become
        // stale while waiting.
        ensureCurrent();
        for (const CloudRecordResult &result : page.results) {
            if (result.error) {
                // One unreadable record file is left out, named, and kept from being uploaded
                // over; the others still count.
                if (const std::optional<QUuid> id = json::uuidFromText(result.recordID.recordName)) {
                    m_unlisted.insert(*id);
                    skip(CloudHistorySync::message(std::make_exception_ptr(*result.error)));
                }
                continue;
            }
            // A result with neither an error nor a record is ignored.
            if (!result.record)
                continue;
            const std::optional<QUuid> id = json::uuidFromText(result.record->recordID.recordName);
            if (!id || result.record->recordType != QLatin1String(CloudHistorySync::recordType))
                continue; // not one of ours
            listing.insert(*id, *result.record);
        }
        if (!page.moreComing)
            break;
        token = page.changeToken;
    }
    co_return listing;
}

// Validates the payload, then writes its JSON to a uniquely named asset file in the private
// temporary folder. It then saves a record with the asset, date, size and a zero deleted flag. The
// asset file lives until this coroutine ends, so it stays on disk throughout the save.
QCoro::Task<CloudRecord> CloudHistoryPass::upload(ClipboardPayload payload, QByteArray json)
{
    payload.validate();
    if (m_temporaryDirectory.isEmpty())
        throw AppError::unavailable("没有可用的私有临时文件夹，无法上传历史。");
    AssetFile asset(QDir(m_temporaryDirectory)
                        .filePath(QStringLiteral("Wrenmantle-cloud-") +
                                  json::uuidText(QUuid::createUuid()) + QStringLiteral(".json")));
    asset.write(json);

    CloudRecord record = newRecord(payload.id);
    record.fields.insert(payloadKey, CloudAsset{asset.path()});
    record.fields.insert(createdAtKey, payload.createdAt);
    // The byte count is the size of the JSON written into the asset.
    record.fields.insert(byteCountKey, qint64(json.size()));
    record.fields.insert(deletedKey, qint64(0));

    std::optional<CloudRecord> stored;
    std::optional<CloudError> conflict;
    // The error is copied out because co_await is not allowed inside a catch handler; the fetch
    // happens below.
    try {
        auto save = m_database->saveRecord(record);
        stored = co_await save;
    } catch (const CloudError &error) {
        if (error.code() != CloudErrorCode::serverRecordChanged)
            throw;
        conflict = error;
    }
    if (conflict) {
        // Saved meanwhile by another computer: keep theirs, push nothing.
        if (conflict->serverRecord()) {
            stored = conflict->serverRecord();
        } else {
            auto fetch = m_database->fetchRecord(record.recordID);
            stored = co_await fetch;
        }
    }
    ensureCurrent();
    // stored is always set here: either the save returned it, or the conflict branch supplied the
    // server's record.
    co_return *stored;
}

// Turns the given record, or a fresh one for the id, into a tombstone and saves it. On a conflict
// it retries on the server's version. attempts runs 0, 1, 2, so the third conflicting save
// rethrows, which allows at most three saves.
QCoro::Task<CloudRecord> CloudHistoryPass::writeTombstone(QUuid id,
                                                          std::optional<CloudRecord> existing)
{
    CloudRecord record = existing ? *existing : newRecord(id);
    for (int attempts = 0;; ++attempts) {
        ensureCurrent();
        // A record that is already a tombstone, possibly the server's after a conflict, is
        // returned without saving again.
        if (record.isTrueNumber(deletedKey))
            co_return record;
        record.fields.insert(deletedKey, qint64(1));
        // The payload asset is dropped and the byte count is zeroed, so a tombstone carries no
        // content.
        record.fields.remove(payloadKey);
        record.fields.insert(byteCountKey, qint64(0));

        std::optional<CloudError> conflict;
        try {
            auto save = m_database->saveRecord(record);
            CloudRecord saved = co_await save;
            co_return saved;
        } catch (const CloudError &error) {
            if (error.code() != CloudErrorCode::serverRecordChanged || attempts >= 2)
                throw;
            conflict = error;
        }
        if (conflict->serverRecord()) {
            record = *conflict->serverRecord();
        } else {
            auto fetch = m_database->fetchRecord(record.recordID);
            record = co_await fetch;
        }
    }
}

// Reads the record's asset within maximumBytes and decodes it. It checks that the payload is valid
// and carries the expected id. Only an I/O error is reported as unavailable; a missing, oversized,
// linked or non-regular asset counts as incomplete content.
ClipboardPayload CloudHistoryPass::payload(const CloudRecord &record, const QUuid &id)
{
    const std::optional<CloudAsset> asset = record.asset(payloadKey);
    if (!asset || asset->filePath.isEmpty())
        throw AppError::invalid("iCloud 历史内容不完整");
    // The asset was written by another program: bounded, and never through a link.
    const fileio::BoundedRead read =
        fileio::readBounded(asset->filePath, CloudHistorySync::maximumBytes);
    if (!read.ok()) {
        if (read.failure == fileio::ReadFailure::IoError)
            throw AppError::unavailable(LocalizedText(QStringLiteral("无法读取文件“{{0}}”。"),
                                                         {QFileInfo(asset->filePath).fileName()}));
        throw AppError::invalid("iCloud 历史内容不完整");
    }
    ClipboardPayload payload;
    try {
        payload = ClipboardPayload::fromJsonBytes(*read.data);
    } catch (const json::DecodingError &) {
        throw AppError::invalid("数据格式不正确，无法读取。");
    }
    payload.validate();
    if (payload.id != id)
        throw AppError::invalid("iCloud 历史标识不一致");
    return payload;
}

} // namespace wm
