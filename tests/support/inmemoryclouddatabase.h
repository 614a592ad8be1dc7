#pragma once

#include "cloudhistory/clouddatabase.h"

#include <QHash>
#include <QMap>
#include <QTemporaryDir>
#include <functional>

namespace wm::test {

// A record store in memory, one private database per account. Every call answers on a later
// turn of the event loop, like a real store; `beforeAnswer` runs just before an answer (a test
// switches sync off "while a page is in flight" there). Faults are scripted per operation and
// per record; every call is counted.
class InMemoryCloudDatabase : public CloudDatabase {
    Q_OBJECT
public:
    enum class Operation {
        AccountStatus,
        UserRecordName,
        SaveZone,
        FetchZoneChanges,
        FetchRecord,
        SaveRecord
    };

    explicit InMemoryCloudDatabase(QString account = QStringLiteral("account-1"),
                                   QObject *parent = nullptr);

    QCoro::Task<CloudAccountStatus> accountStatus() override;
    QCoro::Task<QString> userRecordName() override;
    QCoro::Task<> saveZone(QString zoneName) override;
    QCoro::Task<CloudZoneChanges> fetchZoneChanges(QString zoneName,
                                                   std::optional<QString> changeToken,
                                                   QStringList desiredKeys,
                                                   int resultsLimit) override;
    QCoro::Task<CloudRecord> fetchRecord(CloudRecordID recordID) override;
    QCoro::Task<CloudRecord> saveRecord(CloudRecord record) override;

    // ---- the account ----------------------------------------------------------------------------
    CloudAccountStatus status = CloudAccountStatus::Available;
    const QString &account() const { return m_account; }
    // Signs another account in (each has its own zones); posts the account notice when asked.
    void switchAccount(const QString &account, bool notify = true);

    // ---- faults -------------------------------------------------------------------------------
    // The next call of the operation fails with the error (queued: one error per call).
    void failNext(Operation operation, const CloudError &error);
    // Every listing page that holds this record reports it as failed.
    void failInListing(const QString &recordName, const CloudError &error);
    // Whether a conflict carries the stored record (else the caller fetches it).
    bool conflictsCarryServerRecord = true;
    // Answers in the same turn of the event loop (benchmarks: no waiting on the loop).
    bool answersAtOnce = false;
    // Runs after the call was counted, just before it answers or fails.
    std::function<void(Operation)> beforeAnswer;
    int calls(Operation operation) const { return m_calls.value(operation); }

    // ---- the stored records (of the signed-in account) -----------------------------------------
    bool hasZone(const QString &zoneName) const;
    // Stores a record as if saved, its "payload" asset given as bytes; answers the stored record.
    CloudRecord put(CloudRecord record, const std::optional<QByteArray> &payloadBytes = {});
    std::optional<CloudRecord> stored(const QString &zoneName, const QString &recordName) const;
    std::optional<QByteArray> storedAsset(const QString &zoneName, const QString &recordName,
                                          const QString &key = QStringLiteral("payload")) const;
    QStringList recordNames(const QString &zoneName) const;

private:
    struct Stored {
        CloudRecord record;             // assets hold no path here
        QHash<QString, QString> assets; // field → the store's own file of it
    };
    using Zone = QMap<QString, Stored>;

    QCoro::Task<> answerLater(Operation operation);
    QMap<QString, Zone> &zones() { return m_databases[m_account]; }
    const QMap<QString, Zone> zones() const { return m_databases.value(m_account); }
    // The record with its assets as the store's local files.
    CloudRecord materialized(const Stored &stored) const;
    // A new file of the store holding these bytes / the content of that file.
    QString keepBytes(const QByteArray &bytes);
    std::optional<QString> keepFile(const QString &path);

    QString m_account;
    QMap<QString, QMap<QString, Zone>> m_databases;
    QMap<Operation, QList<CloudError>> m_faults;
    QHash<QString, CloudError> m_listingFaults;
    QMap<Operation, int> m_calls;
    int m_nextTag = 1;
    QTemporaryDir m_downloads;
};

} // namespace wm::test
