#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>
#include <variant>

// The record store that the user's computers share for the clipboard history: the private
// database of one account with record zones of typed records. Only what the history sync asks
// of it is here. The production store keeps the records as files in a folder the user's own
// file-sync program mirrors; tests use an in-memory one.
namespace wm {

// The account as the store sees it.
enum class CloudAccountStatus {
    CouldNotDetermine = 0,
    Available = 1,
    Restricted = 2,
    NoAccount = 3,
    TemporarilyUnavailable = 4,
};

// The error codes the history sync tells apart; any other number may come too.
namespace CloudErrorCode {
inline constexpr int internalError = 1;
inline constexpr int networkUnavailable = 3;
inline constexpr int networkFailure = 4;
inline constexpr int badContainer = 5;
inline constexpr int serviceUnavailable = 6;
inline constexpr int requestRateLimited = 7;
inline constexpr int missingEntitlement = 8;
inline constexpr int notAuthenticated = 9;
inline constexpr int permissionFailure = 10;
inline constexpr int unknownItem = 11;
inline constexpr int serverRecordChanged = 14;
inline constexpr int zoneBusy = 23;
inline constexpr int badDatabase = 24;
inline constexpr int quotaExceeded = 25;
inline constexpr int zoneNotFound = 26;
} // namespace CloudErrorCode

// A file that travels with a record. On a fetched record it is a local file to read.
struct CloudAsset {
    QString filePath;
    bool operator==(const CloudAsset &) const = default;
};

// One typed field value: an integer, a floating-point number, a text, a date or an asset.
// Booleans are stored as integers (0 or 1).
using CloudValue = std::variant<qint64, double, QString, QDateTime, CloudAsset>;

struct CloudRecordID {
    QString zoneName;
    QString recordName;
    bool operator==(const CloudRecordID &) const = default;
};

struct CloudRecord {
    QString recordType;
    CloudRecordID recordID;
    QMap<QString, CloudValue> fields;
    // The store's version of the record; empty on a record that was never saved. Saving a
    // record whose tag is not the stored one is a conflict.
    QString changeTag;

    bool operator==(const CloudRecord &) const = default;

    const CloudValue *value(const QString &key) const;
    // The date, when the field holds one.
    std::optional<QDateTime> date(const QString &key) const;
    // The number as an integer, when the field holds an integer or a whole finite number that
    // fits; anything else (a text, a fraction, a missing field) gives nothing.
    std::optional<qint64> integer(const QString &key) const;
    // True when the field holds a number other than zero.
    bool isTrueNumber(const QString &key) const;
    std::optional<CloudAsset> asset(const QString &key) const;
};

// A failure reported by the store: its code, its own description and, on a conflict
// (serverRecordChanged), the stored record when the store sends it along.
class CloudError : public std::exception {
public:
    CloudError(int code, QString description, std::optional<CloudRecord> serverRecord = {});

    int code() const { return m_code; }
    const QString &description() const { return m_description; }
    const std::optional<CloudRecord> &serverRecord() const { return m_serverRecord; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    int m_code;
    QString m_description;
    std::optional<CloudRecord> m_serverRecord;
    QByteArray m_utf8;
};

// One record of a listing page, or the failure the store reported for it.
struct CloudRecordResult {
    CloudRecordID recordID;
    std::optional<CloudRecord> record;
    std::shared_ptr<const CloudError> error; // set when the record could not be read
};

// One page of the changes of a zone since a change token.
struct CloudZoneChanges {
    QList<CloudRecordResult> results;
    QString changeToken; // where the next page starts
    bool moreComing = false;
};

class CloudDatabase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CloudDatabase() override = default;

    // The signed-in account's state. Throws CloudError.
    virtual QCoro::Task<CloudAccountStatus> accountStatus() = 0;
    // The name of the signed-in user's record: the account's identity. Throws CloudError.
    virtual QCoro::Task<QString> userRecordName() = 0;
    // Makes the zone when it is missing; an existing zone is fine. Throws CloudError.
    virtual QCoro::Task<> saveZone(QString zoneName) = 0;
    // Up to `resultsLimit` records of the zone after the token (none: from the start), each
    // carrying only the desired keys. Throws CloudError when the page cannot be read.
    virtual QCoro::Task<CloudZoneChanges> fetchZoneChanges(QString zoneName,
                                                           std::optional<QString> changeToken,
                                                           QStringList desiredKeys,
                                                           int resultsLimit) = 0;
    // The whole record, its assets as local files. Throws CloudError (unknownItem when absent).
    virtual QCoro::Task<CloudRecord> fetchRecord(CloudRecordID recordID) = 0;
    // Stores the record and answers it as stored, with its new change tag. A record without a
    // change tag is new: when one of that name exists the save fails with serverRecordChanged;
    // so does a record whose tag is no longer the stored one. Throws CloudError.
    virtual QCoro::Task<CloudRecord> saveRecord(CloudRecord record) = 0;

Q_SIGNALS:
    // The signed-in account may have changed.
    void accountChanged();
};

} // namespace wm
