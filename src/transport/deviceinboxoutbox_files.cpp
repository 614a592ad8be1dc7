// The device outbox's stored files: reading packets back, the receipt list and the Sent folder.
#include "transport/deviceinboxoutbox.h"

#include "core/base64.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "transport/deviceinboxenvelope.h"
#include "transport/outboxfiles.h"

#include <algorithm>

namespace wm {

using namespace outboxfiles;

QByteArray DeviceInboxOutbox::readStoredFile(const QString &path) const
{
    // Bounded by the packet limit, so an oversized file is refused as TooLarge.
    const fileio::BoundedRead read =
        fileio::readBounded(path, DeviceInboxEnvelope::maximumPacketSize);
    if (!read.ok()) {
        switch (read.failure) {
        case fileio::ReadFailure::NotRegular:
        case fileio::ReadFailure::TooLarge:
            throw AppError::invalid("待发送文件无效或超过限制。");
        default:
            throw AppError::invalid("待发送文件无法安全读取。");
        }
    }
    // An empty file cannot be a packet, so it gets the same message as an oversized one.
    if (read.data->isEmpty())
        throw AppError::invalid("待发送文件无效或超过限制。");
    // A file that was replaced, grew or shrank while it was read no longer has the size read.
    const std::optional<struct stat> after = statNoFollow(path);
    if (!after || !S_ISREG(after->st_mode) || qint64(after->st_size) != read.data->size())
        throw AppError::invalid("待发送内容已变化。");
    return *read.data;
}

QHash<QString, QString> DeviceInboxOutbox::loadReceipts() const
{
    const QString path = m_directory + QLatin1Char('/') + QLatin1String(receiptsFileName);
    // No receipts file yet means an empty list. The Missing case below covers a file that vanishes
    // between this stat and the read.
    if (!statNoFollow(path))
        return {};
    const fileio::BoundedRead read = fileio::readBounded(path, maximumReceiptFileBytes);
    if (!read.ok()) {
        if (read.failure == fileio::ReadFailure::Missing)
            return {};
        // I/O failures become file errors; any other failure, such as too large or not a regular
        // file, marks the list invalid.
        if (read.failure == fileio::ReadFailure::IoError)
            throw fileError(path, EIO);
        throw AppError::invalid("发送回执无效。");
    }
    const QJsonObject object = json::decodeObject(*read.data);
    // A list with more entries than the receipt limit is refused as invalid rather than cut short.
    if (object.size() > m_maximumReceipts)
        throw AppError::invalid("发送回执无效。");
    QHash<QString, QString> receipts;
    receipts.reserve(object.size());
    for (auto member = object.begin(); member != object.end(); ++member) {
        if (!member.value().isString())
            throw json::DecodingError(QStringLiteral("\"%1\": not a string").arg(member.key()));
        const std::optional<QUuid> id = json::uuidFromText(member.key());
        const QString value = member.value().toString();
        const std::optional<QByteArray> bytes = base64::decodeStrict(value);
        // Each member needs a UUID key and a strict Base64 value of exactly 32 bytes, the length
        // of an HMAC-SHA256.
        if (!id || !bytes || bytes->size() != 32)
            throw AppError::invalid("发送回执无效。");
        // Keys are rewritten in uuidText form, so lookups by json::uuidText(message.id) match
        // whatever case was stored; the value is kept exactly as written.
        receipts.insert(json::uuidText(*id), value);
    }
    return receipts;
}

void DeviceInboxOutbox::writeReceipts(const QHash<QString, QString> &receipts) const
{
    QJsonObject object;
    // QJsonObject keeps its keys sorted, so the file's order does not depend on the hash order.
    for (auto receipt = receipts.begin(); receipt != receipts.end(); ++receipt)
        object.insert(receipt.key(), receipt.value());
    fileio::writeAtomically(m_directory + QLatin1Char('/') + QLatin1String(receiptsFileName),
                            json::encode(object));
}

QSet<QString> DeviceInboxOutbox::storedIds(const QString &folder) const
{
    QSet<QString> ids;
    if (!statNoFollow(folder))
        return ids;
    for (const QString &name : listNames(folder)) {
        if (!hasExtension(name, packetExtension))
            continue;
        // Any spelling that parses as a UUID counts, normalised, so markSent keeps the receipt of
        // any id still present on disk.
        if (const std::optional<QUuid> id = json::uuidFromText(withoutExtension(name)))
            ids.insert(json::uuidText(*id));
    }
    return ids;
}

void DeviceInboxOutbox::pruneSent() const
{
    const QString folder = sentDirectory();
    if (!statNoFollow(folder))
        return;
    struct Item {
        QString path;
        qint64 size;
        QDateTime date;
    };
    QList<Item> items;
    for (const QString &name : listNames(folder)) {
        if (!hasExtension(name, packetExtension))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        const std::optional<struct stat> info = statNoFollow(path);
        // Only files are ours to delete; anything else in Sent/ is left alone.
        if (!info || !(S_ISREG(info->st_mode) || S_ISLNK(info->st_mode)))
            continue;
        items.append({path, qint64(info->st_size), modificationDate(*info)});
    }
    // Newest first, so the byte budget goes to the most recent deliveries. stable_sort keeps the
    // listing order among equal dates.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item &a, const Item &b) { return a.date > b.date; });

    // At 12:00 with 86,400 seconds of retention, a copy dated before 12:00 on the previous day is
    // removed.
    const QDateTime oldest = now().addSecs(-sentRetentionSeconds);
    qint64 total = 0;
    for (const Item &item : std::as_const(items)) {
        // With 128 MiB allowed and copies of 100, 60 and 20 MiB, newest first: the 60 MiB copy is
        // removed (160 > 128) and the 20 MiB copy is kept (120).
        if (item.date >= oldest && total + item.size <= m_maximumBytes) {
            total += item.size;
            continue;
        }
        // Too old, or no longer fits among newer packets; a later, smaller one still may.
        removeFile(item.path);
    }
}

} // namespace wm
