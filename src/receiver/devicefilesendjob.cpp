/*
 * Builds, compares and stores send jobs. The constructor records the pairing's channel, relay text
 * and key fingerprint together with the owner, and matches checks a later pairing and owner
 * against that record. toJson and fromJson convert one job, while DeviceFileJobStore turns the
 * whole list into one compact JSON array. load reads that array with a size cap and checks the job
 * count and id uniqueness, and save rewrites the file atomically.
 */
#include "receiver/devicefilesendjob.h"

#include "core/apperror.h"
#include "core/crypto.h"
#include "core/errordescription.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "core/jsonfast.h"
#include "core/localizedtext.h"
#include "receiver/readfailurereason.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace wm {

DeviceFileSendJob::DeviceFileSendJob(QUuid id, QDateTime createdAt,
                                     const PairingConfiguration &configuration, QString ownerID,
                                     QSet<QUuid> entryIDs, QString sourceDevice)
    : id(id), createdAt(std::move(createdAt)), channelID(configuration.channelID),
      relayOrigin(relayOriginOf(configuration)),
      keyFingerprint(fingerprint(configuration.encryptionKey)), ownerID(std::move(ownerID)),
      entryIDs(std::move(entryIDs)), sourceDevice(std::move(sourceDevice))
{}

QString DeviceFileSendJob::fingerprint(const QByteArray &encryptionKey)
{
    // The 32 digest bytes become 64 hex characters; only this text is stored, never the key
    // itself.
    return QString::fromLatin1(crypto::sha256(encryptionKey).toHex());
}

std::optional<QString> DeviceFileSendJob::relayOriginOf(const PairingConfiguration &configuration)
{
    if (!configuration.relayURL)
        return std::nullopt;
    // One fixed encoding gives the same URL the same text each time, so matches can compare the
    // strings.
    return configuration.relayURL->toString(QUrl::FullyEncoded);
}

bool DeviceFileSendJob::matches(const PairingConfiguration &configuration,
                                const QString &owner) const
{
    // relayOrigin is compared as an optional: two absent relays are equal, an absent and a present
    // one never are.
    return channelID == configuration.channelID && relayOrigin == relayOriginOf(configuration) &&
           keyFingerprint == fingerprint(configuration.encryptionKey) && ownerID == owner;
}

QString DeviceFileSendJob::linkID() const
{
    // QUuid text without braces, lowered, so the same id always yields the same link id.
    return id.toString(QUuid::WithoutBraces).toLower();
}

QJsonObject DeviceFileSendJob::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), json::uuidText(id)},
        {QStringLiteral("createdAt"), json::dateToReference(createdAt)},
        {QStringLiteral("channelID"), channelID},
        {QStringLiteral("keyFingerprint"), keyFingerprint},
        {QStringLiteral("ownerID"), ownerID},
        {QStringLiteral("entryIDs"), json::uuidArray(entryIDs.values())},
        {QStringLiteral("sourceDevice"), sourceDevice},
    };
    // The key is written only when a relay exists, which is why fromJson reads it as optional.
    json::putOptional(object, QStringLiteral("relayOrigin"), relayOrigin);
    return object;
}

DeviceFileSendJob DeviceFileSendJob::fromJson(const QJsonObject &object)
{
    const json::fast::GenericFields fields(object);
    DeviceFileSendJob job;
    job.id = fields.requireUuid("id");
    job.createdAt = fields.requireDate("createdAt");
    job.channelID = fields.requireString("channelID");
    job.relayOrigin = fields.optionalString("relayOrigin");
    job.keyFingerprint = fields.requireString("keyFingerprint");
    job.ownerID = fields.requireString("ownerID");
    // A non-text element or a text that is not a UUID rejects the whole job; repeated UUIDs
    // collapse into one set entry.
    for (const std::optional<QString> &entry : fields.requireTextArray("entryIDs")) {
        const std::optional<QUuid> entryID = entry ? json::uuidFromText(*entry) : std::nullopt;
        if (!entryID)
            throw json::DecodingError(QStringLiteral("entryIDs holds something that is no UUID"));
        job.entryIDs.insert(*entryID);
    }
    job.sourceDevice = fields.requireString("sourceDevice");
    return job;
}

QString DeviceFileJobStore::path() const
{
    return directory + QStringLiteral("/jobs.json");
}

QByteArray DeviceFileJobStore::encode(const QList<DeviceFileSendJob> &jobs)
{
    QJsonArray array;
    for (const DeviceFileSendJob &job : jobs)
        array.append(job.toJson());
    return QJsonDocument(array).toJson(json::compact());
}

QList<DeviceFileSendJob> DeviceFileJobStore::decode(const QByteArray &bytes)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Both unparsable bytes and a valid document that is not an array (for example an object) are
    // rejected.
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        throw json::DecodingError(QStringLiteral("jobs.json is not a JSON array"));
    QList<DeviceFileSendJob> jobs;
    for (const QJsonValue &value : document.array()) {
        if (!value.isObject())
            throw json::DecodingError(QStringLiteral("a job is not an object"));
        jobs.append(DeviceFileSendJob::fromJson(value.toObject()));
    }
    return jobs;
}

QList<DeviceFileSendJob> DeviceFileJobStore::load() const
{
    // The size is limited before anything is decoded; a file over maximumBytes comes back as
    // TooLarge.
    const fileio::BoundedRead read = fileio::readBounded(path(), maximumBytes);
    if (!read.ok()) {
        // No file yet means no jobs, so the first run starts with an empty list.
        if (read.failure == fileio::ReadFailure::Missing)
            return {};
        if (read.failure == fileio::ReadFailure::TooLarge)
            throw AppError::invalid("待发送文件索引过大，未覆盖原有记录。");
        throw AppError::unavailable(
            LocalizedText("无法读取文件“{{0}}”（{{1}}）。",
                            {QFileInfo(path()).fileName(), readFailureReason(read.failure)}));
    }
    QList<DeviceFileSendJob> jobs;
    try {
        jobs = decode(*read.data);
    } catch (const json::DecodingError &) {
        // The decoder's own text is for developers; the user reads the store's sentence.
        throw AppError::invalid("待发送文件索引无效。");
    }
    QSet<QUuid> ids;
    for (const DeviceFileSendJob &job : jobs)
        ids.insert(job.id);
    // The set drops repeated ids, so fewer ids than jobs means a duplicate: three jobs with two
    // sharing an id give ids.size() 2 < 3.
    if (jobs.size() > maximumJobs || ids.size() < jobs.size())
        throw AppError::invalid("待发送文件索引无效。");
    return jobs;
}

void DeviceFileJobStore::save(const QList<DeviceFileSendJob> &jobs) const
{
    // When makeFolder leaves errno at 0, EIO is reported instead, so the error never carries zero.
    if (!QFileInfo(directory).isDir() && !fileio::makeFolder(directory, 0700))
        throw fileSystemError(directory, errno ? errno : EIO);
    fileio::writeAtomically(path(), encode(jobs));
}

} // namespace wm
