#pragma once

#include "core/pairingconfiguration.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace wm {

// One batch of files, already saved in the vault, that the user asked to send to the paired
// device. It names the vault entries and binds them to the pairing and the sharing account that
// were current when it was made, so its file is never announced to another device or account.
struct DeviceFileSendJob {
    QUuid id;            // also the link id (lower-case text) and the device message id
    QDateTime createdAt; // also the date of the device message
    QString channelID;
    std::optional<QString> relayOrigin; // the relay's absolute URL text; absent without one
    QString keyFingerprint;             // SHA-256 of the pairing key, 64 lower-case hex digits
    QString ownerID;                    // the sharing profile's id
    QSet<QUuid> entryIDs;
    QString sourceDevice; // the sender's name the device shows

    DeviceFileSendJob() = default;
    DeviceFileSendJob(QUuid id, QDateTime createdAt, const PairingConfiguration &configuration,
                      QString ownerID, QSet<QUuid> entryIDs, QString sourceDevice);

    bool operator==(const DeviceFileSendJob &) const = default;

    static QString fingerprint(const QByteArray &encryptionKey);
    static std::optional<QString> relayOriginOf(const PairingConfiguration &configuration);

    // Channel, relay (absent equals absent only), key fingerprint and owner, compared exactly.
    bool matches(const PairingConfiguration &configuration, const QString &ownerID) const;

    // The id of the public link that carries the job's file.
    QString linkID() const;

    // Every key but "relayOrigin" is required (json::DecodingError); "entryIDs" is an array of
    // UUID texts read as a set.
    QJsonObject toJson() const;
    static DeviceFileSendJob fromJson(const QJsonObject &object);
};

// Where the jobs live: "jobs.json" in `directory`, one compact JSON array, oldest job first.
struct DeviceFileJobStore {
    static constexpr qint64 maximumBytes = 1'048'576;
    static constexpr int maximumJobs = 100;

    QString directory;

    QString path() const;

    // No file: an empty list. Throws the read failure, AppError::invalid
    // "待发送文件索引过大，未覆盖原有记录。" for a file over the size limit (checked before
    // decoding), or AppError::invalid "待发送文件索引无效。" for a file that does not decode,
    // more than 100 jobs or a repeated id. Never changes the file.
    QList<DeviceFileSendJob> load() const;

    // Rewrites the whole file atomically; creates a missing folder with mode 0700 and leaves an
    // existing one as it is. Throws; the old file then stays as it was.
    void save(const QList<DeviceFileSendJob> &jobs) const;

    static QByteArray encode(const QList<DeviceFileSendJob> &jobs);
    static QList<DeviceFileSendJob> decode(const QByteArray &bytes);
};

} // namespace wm
