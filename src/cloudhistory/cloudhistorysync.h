#pragma once

#include "cache/cachebusysource.h"
#include "cloudhistory/clouddatabase.h"
#include "cloudhistory/cloudhistoryledger.h"
#include "core/clipboardpayload.h"
#include "receiver/receiverports.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace wm {

class CloudHistoryPass;

// The history sync between the user's computers: the user's switch, the status line the
// screens show, whether a pass runs, and the bookkeeping of "CloudHistory/state.json" (the
// ledger). A pass (sync) reconciles the local history with the shared record store once.
// Main thread only. It is also the busy flag that holds cache maintenance back while a pass runs.
//
// Published state (getter, `<name>Changed` when the value changes): enabled, status, isSyncing.
class CloudHistorySync : public CacheBusySource, public CloudHistorySyncing {
    Q_OBJECT
public:
    static constexpr char zoneName[] = "WrenmantleHistory";
    static constexpr char recordType[] = "ClipboardHistory";
    // Limits of one pass.
    static constexpr int pageSize = 200;
    static constexpr int maximumItems = 30;
    static constexpr qint64 maximumBytes = 25'165'824; // 24 MiB, inclusive

    struct Options {
        // The state file; empty: "CloudHistory/state.json" in the application folder.
        QString stateURL;
        // Where upload asset files are written; null: the private temporary folder. An empty
        // answer means there is no safe folder, and uploads then fail.
        std::function<QString()> temporaryDirectory;
        // Whether this build may sync; null: CloudHistoryPreflight::isConfigured().
        std::function<bool()> preflight;
        std::function<QDateTime()> clock; // null: the current time
    };

    // Reads the state file; an unreadable one is moved aside at the first write (see
    // storageReady). Starts nothing.
    explicit CloudHistorySync(std::shared_ptr<CloudDatabase> database, Options options = {},
                              QObject *parent = nullptr);
    ~CloudHistorySync() override;

    bool enabled() const override { return m_enabled; }
    QString status() const override { return m_status; }
    bool isSyncing() const { return m_isSyncing; }
    bool busy() const override { return m_isSyncing; }

    const CloudHistoryLedger &ledger() const { return m_ledger; }
    // False after a failed save of the ledger, until the application quits: no pass runs, the
    // switch and deletions are refused.
    bool storageReady() const { return m_storageReady; }
    int generation() const { return m_generation; }
    const QString &stateURL() const { return m_stateURL; }

    // The user's switch. Refused while storage is not ready, and switching on when the build may
    // not sync; the outcome is read from enabled() and status(). Every accepted call (also of
    // the current value) renews the generation, so a running pass becomes stale.
    void setEnabled(bool value);
    // Books local deletions in the ledger and saves it; false when that is not possible.
    bool recordDeletion(const QSet<QUuid> &ids) override;
    // Writes the ledger; on failure storage is no longer ready and sync is off.
    bool saveState();

    // One pass; see cloudhistorypass.h. Never fails: every outcome is a status and a result.
    QCoro::Task<CloudHistorySyncResult> sync(QList<ClipboardPayload> payloads,
                                             std::optional<QSet<QUuid>> historyIDs,
                                             QSet<QUuid> evictedIDs) override;

    // The payloads to upload: newest first in the history order, the first of each id, those
    // that encode, at most maximumItems and maximumBytes of JSON (one that does not fit is
    // passed over, later smaller ones may still fit).
    static QList<ClipboardPayload> selectUploads(const QList<ClipboardPayload> &payloads);
    // The resolved status text for an error of a pass.
    static QString message(const std::exception_ptr &error);
    // The history order: a before b when a is newer, equal dates by ascending upper-case UUID
    // text; no date counts as the distant past.
    static bool precedes(const std::optional<QDateTime> &aDate, const QUuid &aID,
                         const std::optional<QDateTime> &bDate, const QUuid &bID);

Q_SIGNALS:
    void enabledChanged();
    void statusChanged();
    void isSyncingChanged();

private:
    friend class CloudHistoryPass;

    struct EncodedPayload {
        ClipboardPayload payload;
        QByteArray json;
    };
    // selectUploads with the JSON each selected payload encoded to.
    static QList<EncodedPayload> selectEncodedUploads(const QList<ClipboardPayload> &payloads);

    void setPublishedEnabled(bool value);
    void setStatus(const QString &value);
    void setIsSyncing(bool value);
    void accountDidChange();
    QDateTime now() const;

    std::shared_ptr<CloudDatabase> m_database;
    Options m_options;
    bool m_enabled = false;
    QString m_status;
    bool m_isSyncing = false;
    QString m_stateURL;
    CloudHistoryLedger m_ledger;
    bool m_storageReady = true;
    int m_generation = 0;
    // The unreadable state file found at start-up still waits to be moved aside.
    bool m_moveAsideBeforeSave = false;
};

} // namespace wm
