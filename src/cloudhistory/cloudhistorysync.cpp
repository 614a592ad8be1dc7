// The sync model: creation from the state file, the switch, booking deletions, saving the
// ledger, the account-change notice and the texts of errors.
#include "cloudhistory/cloudhistorysync.h"

#include "cloudhistory/cloudhistorypreflight.h"
#include "cloudhistory/cloudhistorystatestore.h"
#include "core/errordescription.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "platform/appfolders.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace wm {

// When the ledger loads, enabled and the status follow its stored switch. When it fails to load,
// sync stays off, a salvaged ledger is kept, and the unreadable file is marked to be moved aside
// at the first save. m_storageReady stays true in that case.
CloudHistorySync::CloudHistorySync(std::shared_ptr<CloudDatabase> database, Options options,
                                   QObject *parent)
    : CacheBusySource(parent), m_database(std::move(database)), m_options(std::move(options)),
      m_status(tr8("iCloud 历史同步未开启"))
{
    m_stateURL = m_options.stateURL.isEmpty()
                     ? QDir(platform::appSupportDirectory())
                           .filePath(QStringLiteral("CloudHistory/state.json"))
                     : m_options.stateURL;
    try {
        m_ledger = CloudHistoryStateStore::load(m_stateURL);
        m_enabled = m_ledger.enabled;
        if (m_enabled)
            m_status = tr8("打开 App 时同步 iCloud 历史");
    } catch (const std::exception &) {
        // An unreadable file would otherwise refuse every deletion on every launch. Start over
        // with sync off, keeping the account deletions that still read, and move the file aside
        // before anything overwrites it.
        m_ledger = CloudHistoryLedger::salvage(CloudHistoryStateStore::readForSalvage(m_stateURL));
        m_moveAsideBeforeSave = true;
        m_status = tr8("无法读取 iCloud 同步记录，已暂停同步");
    }
    // Queued, so accountDidChange runs later from the event loop rather than inside the database's
    // emitting call.
    if (m_database)
        connect(m_database.get(), &CloudDatabase::accountChanged, this,
                &CloudHistorySync::accountDidChange, Qt::QueuedConnection);
}

CloudHistorySync::~CloudHistorySync() = default;

void CloudHistorySync::setPublishedEnabled(bool value)
{
    if (value == m_enabled)
        return;
    m_enabled = value;
    Q_EMIT enabledChanged();
}

void CloudHistorySync::setStatus(const QString &value)
{
    if (value == m_status)
        return;
    m_status = value;
    Q_EMIT statusChanged();
}

// busy() mirrors isSyncing, so both signals fire together.
void CloudHistorySync::setIsSyncing(bool value)
{
    if (value == m_isSyncing)
        return;
    m_isSyncing = value;
    Q_EMIT isSyncingChanged();
    Q_EMIT busyChanged();
}

QDateTime CloudHistorySync::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTimeUtc();
}

// Turning off needs no preflight; only turning on does. The generation is renewed before saving,
// so even a failed save makes a running pass stale. enabled is published only after the ledger is
// saved.
void CloudHistorySync::setEnabled(bool value)
{
    if (!m_storageReady) {
        setStatus(tr8("无法读取 iCloud 同步记录，已暂停同步"));
        return;
    }
    const bool configured =
        m_options.preflight ? m_options.preflight() : CloudHistoryPreflight::isConfigured();
    if (value && !configured) {
        setStatus(tr8("此版本尚未完成 iCloud 签名配置"));
        return;
    }
    ++m_generation;
    m_ledger.enabled = value;
    if (!saveState())
        return;
    setPublishedEnabled(value);
    setStatus(value ? tr8("打开 App 时同步 iCloud 历史") : tr8("iCloud 历史同步未开启"));
}

bool CloudHistorySync::saveState()
{
    try {
        // A failed move throws so the unreadable file is never overwritten; the flag clears only
        // after a successful move.
        if (m_moveAsideBeforeSave) {
            if (!CloudHistoryStateStore::moveAside(m_stateURL, now()))
                throw std::runtime_error("the unreadable state file cannot be moved aside");
            m_moveAsideBeforeSave = false;
        }
        CloudHistoryStateStore::save(m_ledger, m_stateURL);
        return true;
    } catch (const std::exception &) {
        // Every failure lands here, and nothing in this file sets m_storageReady back to true.
        m_storageReady = false;
        setPublishedEnabled(false);
        setStatus(tr8("无法保存 iCloud 同步记录，已暂停同步"));
        return false;
    }
}

// The deletion is booked in the in-memory ledger before saving, so it stays there even when the
// save fails.
bool CloudHistorySync::recordDeletion(const QSet<QUuid> &ids)
{
    if (!m_storageReady)
        return false;
    m_ledger.recordDeletion(ids);
    return saveState();
}

// The new generation makes a running pass stale; the status changes only while sync is on.
void CloudHistorySync::accountDidChange()
{
    ++m_generation;
    if (m_enabled)
        setStatus(tr8("iCloud 账号已变化，等待重新检查"));
}

// Known CloudError codes map to fixed texts. Any other code, and any other exception, falls
// through to the generic text with the error's description.
QString CloudHistorySync::message(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CloudError &cloud) {
        switch (cloud.code()) {
        case CloudErrorCode::networkUnavailable:
        case CloudErrorCode::networkFailure:
            return tr8("网络不可用，联网后可重试 iCloud 同步");
        case CloudErrorCode::badContainer:
        case CloudErrorCode::missingEntitlement:
        case CloudErrorCode::permissionFailure:
        case CloudErrorCode::badDatabase:
            return tr8("此版本的 iCloud 服务尚未配置完成");
        case CloudErrorCode::serviceUnavailable:
        case CloudErrorCode::requestRateLimited:
        case CloudErrorCode::zoneBusy:
            return tr8("iCloud 暂时繁忙，请稍后重试");
        case CloudErrorCode::notAuthenticated:
            return tr8("请先在系统设置中登录 iCloud");
        case CloudErrorCode::quotaExceeded:
            return tr8("iCloud 储存空间不足，请腾出空间后重试");
        default:
            break;
        }
    } catch (...) {
    }
    return LocalizedText(QStringLiteral("iCloud 同步失败：{{0}}"), {errorDescription(error)})
        .resolved();
}

// Dated before undated, and newer before older. For example, a dated and b undated gives true.
// Equal dates, or two missing dates, fall back to comparing UUID texts.
bool CloudHistorySync::precedes(const std::optional<QDateTime> &aDate, const QUuid &aID,
                                const std::optional<QDateTime> &bDate, const QUuid &bID)
{
    if (aDate && bDate && *aDate != *bDate)
        return *aDate > *bDate;
    if (aDate.has_value() != bDate.has_value())
        return aDate.has_value();
    return json::uuidText(aID) < json::uuidText(bID);
}

QList<ClipboardPayload> CloudHistorySync::selectUploads(const QList<ClipboardPayload> &payloads)
{
    QList<ClipboardPayload> output;
    for (EncodedPayload &upload : selectEncodedUploads(payloads))
        output.append(std::move(upload.payload));
    return output;
}

QList<CloudHistorySync::EncodedPayload>
CloudHistorySync::selectEncodedUploads(const QList<ClipboardPayload> &payloads)
{
    // The stable sort keeps the input order among entries that compare equal, such as copies of
    // one id with one date.
    QList<ClipboardPayload> sorted = payloads;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ClipboardPayload &a, const ClipboardPayload &b) {
                         return precedes(a.createdAt, a.id, b.createdAt, b.id);
                     });
    QSet<QUuid> seen;
    QList<EncodedPayload> output;
    qint64 total = 0;
    for (ClipboardPayload &payload : sorted) {
        if (seen.contains(payload.id))
            continue;
        // The id is marked seen even when its payload is passed over below, so an older copy of
        // the same id never takes the place of a newer one that did not fit.
        seen.insert(payload.id);
        // Once the list is full nothing more is taken, so nothing more needs encoding.
        if (output.size() >= maximumItems)
            continue;
        if (!payload.createdAt.isValid())
            continue; // a payload without a date does not encode
        QByteArray json = payload.toJsonBytes();
        // The limit is inclusive. For example, with 20 MiB taken, a 5 MiB payload is passed over,
        // but a later 3 MiB one fits, bringing the total to 23 MiB.
        if (total + json.size() > maximumBytes)
            continue;
        total += json.size();
        output.append(EncodedPayload{std::move(payload), std::move(json)});
    }
    return output;
}

} // namespace wm

#include "moc_cloudhistorysync.cpp"
