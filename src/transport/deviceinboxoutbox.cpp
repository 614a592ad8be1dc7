/*
 * Implements the life of the device queue. enqueue validates a message, checks its id against the
 * receipt list, the Sent folder and the queued packets, and stores the sealed packet when it is
 * new and fits the budgets. A sender reads entries() and packet(); after a delivery it calls
 * markSent, which records an HMAC receipt, moves the packet into Sent/ and prunes that folder.
 * Each comparison reopens stored packets with the pairing key. carryOver moves waiting packets
 * into a new queue when only the relay changed.
 */
#include "transport/deviceinboxoutbox.h"

#include "core/base64.h"
#include "core/crypto.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "platform/appfolders.h"
#include "transport/deviceinboxenvelope.h"
#include "transport/outboxfiles.h"

#include <QDir>
#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace wm {

using namespace outboxfiles;

namespace {

constexpr char duplicateText[] = "重复的发送标识。";

} // namespace

DeviceInboxOutbox::DeviceInboxOutbox(PairingConfiguration configuration,
                                     const std::optional<QString> &baseDirectory,
                                     qint64 maximumBytes, qint64 maximumReceipts, Clock clock)
    : m_configuration(std::move(configuration)), m_maximumBytes(maximumBytes),
      m_maximumReceipts(maximumReceipts), m_clock(std::move(clock))
{
    const QString base = baseDirectory.value_or(platform::appSupportDirectory());
    // cleanPath folds repeated and trailing slashes, so checkEntryFolder can compare parent paths
    // as plain strings against m_directory.
    m_directory =
        QDir::cleanPath(base + QLatin1Char('/') + QLatin1String(folderName) + QLatin1Char('/') +
                        m_configuration.channelID + QLatin1Char('/') + digestName(m_configuration));
}

QString DeviceInboxOutbox::digestName(const PairingConfiguration &configuration)
{
    // Any change in the relay URL text gives another digest, and so another empty queue.
    // FullyEncoded settles on one spelling of a URL before hashing.
    const QString relay = configuration.relayURL
                              ? configuration.relayURL->toString(QUrl::FullyEncoded)
                              : QStringLiteral("local");
    return QString::fromLatin1(
        crypto::sha256(configuration.encryptionKey + relay.toUtf8()).toHex());
}

QDateTime DeviceInboxOutbox::distantPast()
{
    // Midnight UTC on 1 January of year 1, a date placed before those read from the file system.
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

QDateTime DeviceInboxOutbox::now() const
{
    // An injected clock lets retention and message checks run at a fixed time; without one, the
    // system UTC time is used.
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

QString DeviceInboxOutbox::sentDirectory() const
{
    return m_directory + QLatin1Char('/') + QLatin1String(sentFolderName);
}

QString DeviceInboxOutbox::packetFileName(const QUuid &id) const
{
    return json::uuidText(id) + QLatin1Char('.') + QLatin1String(packetExtension);
}

QByteArray DeviceInboxOutbox::receiptValue(const DeviceInboxMessage &message) const
{
    // The message JSON with sorted keys, so equal messages always give equal receipts.
    return crypto::hmacSha256(m_configuration.encryptionKey, message.toJsonBytes());
}

QList<DeviceInboxOutbox::Entry> DeviceInboxOutbox::entries() const
{
    // A missing folder means nothing was ever queued under this pairing; it is not an error.
    if (!statNoFollow(m_directory))
        return {};
    QList<Entry> list;
    for (const QString &name : listNames(m_directory)) {
        if (!hasExtension(name, packetExtension))
            continue;
        const QString path = m_directory + QLatin1Char('/') + name;
        const std::optional<QUuid> id = json::uuidFromText(withoutExtension(name));
        const std::optional<struct stat> info = statNoFollow(path);
        if (!info)
            continue;
        // A lower-case spelling of a UUID parses above but fails this check, because
        // packetFileName writes the canonical upper-case text.
        const bool wellNamed = id && packetFileName(*id) == name;
        if (wellNamed && S_ISREG(info->st_mode)) {
            list.append(Entry{*id, path, modificationDate(*info)});
            continue;
        }
        // Not one of our packets: one odd item must not stop the queue. A stray file of ours
        // goes; a link, a folder or someone else's item is only passed over.
        if (S_ISREG(info->st_mode) && info->st_uid == ::geteuid())
            removeFile(path);
    }
    // Oldest first, so delivery follows queue order. Equal dates fall back to the id text, which
    // keeps the order the same between calls.
    std::sort(list.begin(), list.end(), [](const Entry &a, const Entry &b) {
        if (a.date != b.date)
            return a.date < b.date;
        return json::uuidText(a.id) < json::uuidText(b.id);
    });
    return list;
}

void DeviceInboxOutbox::checkEntryFolder(const Entry &entry) const
{
    const QString path = QDir::cleanPath(entry.path);
    // section(…, 0, -2) drops the last path component: "<dir>/X.encrypted" gives "<dir>". An entry
    // that points into Sent/ or anywhere else is therefore refused before any read.
    if (path.section(QLatin1Char('/'), 0, -2) != m_directory)
        throw AppError::invalid("待发送记录路径无效。");
}

QByteArray DeviceInboxOutbox::packet(const Entry &entry) const
{
    checkEntryFolder(entry);
    QByteArray bytes = readStoredFile(entry.path);
    // An altered packet, or one whose message no longer validates at now(), throws here instead of
    // being handed out for sending.
    const DeviceInboxMessage message = DeviceInboxEnvelope::open(bytes, m_configuration, now());
    if (message.id != entry.id)
        throw AppError::invalid("待发送内容标识不符。");
    return bytes;
}

void DeviceInboxOutbox::enqueue(const DeviceInboxMessage &message) const
{
    // The pairing and the message are checked at one instant, checkedAt. The same instant is
    // reused for every open and for the seal below, so all checks agree on the time.
    m_configuration.validate();
    const QDateTime checkedAt = now();
    message.validate(checkedAt);

    const QHash<QString, QString> receipts = loadReceipts();
    const QString idText = json::uuidText(message.id);
    // A receipt for this id means the id was delivered. The same message (equal HMAC, compared in
    // constant time) makes the call a no-op; any other message under that id is a duplicate. A
    // stored value that does not decode compares as empty, so it counts as a duplicate.
    if (const auto stored = receipts.constFind(idText); stored != receipts.constEnd()) {
        if (crypto::constantTimeEqual(base64::decodeStrict(*stored).value_or(QByteArray()),
                                      receiptValue(message)))
            return;
        throw AppError::invalid(duplicateText);
    }

    // Pruning first means the check below only consults Sent copies still within retention and the
    // byte budget.
    pruneSent();
    const QString sentPath = sentDirectory() + QLatin1Char('/') + packetFileName(message.id);
    // Whole decoded messages are compared, not bytes: each seal uses a fresh nonce, so two seals
    // of one message differ.
    if (statNoFollow(sentPath)) {
        const QByteArray sent = readStoredFile(sentPath);
        if (DeviceInboxEnvelope::open(sent, m_configuration, checkedAt) == message)
            return;
        throw AppError::invalid(duplicateText);
    }

    const QList<Entry> queued = entries();
    for (const Entry &entry : queued) {
        if (entry.id != message.id)
            continue;
        if (DeviceInboxEnvelope::open(packet(entry), m_configuration, checkedAt) == message)
            return;
        throw AppError::invalid(duplicateText);
    }

    // Each queued message will add a receipt when it is marked, so queued messages count toward
    // the limit now. With the default of 100,000, 99,990 receipts plus 10 queued messages refuse
    // the next one.
    if (receipts.size() + queued.size() >= m_maximumReceipts)
        throw AppError::unavailable("发送回执已达本机保留上限，请更新 Wrenmantle 后继续。");

    const QByteArray sealed = DeviceInboxEnvelope::seal(message, m_configuration, checkedAt);
    // Only queued packets count here; Sent/ is held to the same byte budget separately by
    // pruneSent.
    qint64 total = 0;
    for (const Entry &entry : queued) {
        if (const std::optional<struct stat> info = statNoFollow(entry.path))
            total += qint64(info->st_size);
    }
    // Written as a subtraction so the sum is never formed. With 128 MiB allowed and 127.5 MiB
    // queued, 524,288 bytes remain, so a 600 KiB (614,400-byte) packet is refused.
    if (total > m_maximumBytes || sealed.size() > m_maximumBytes - total)
        throw AppError::unavailable("待发送内容已达 128 MiB，请联网完成发送后再试。");

    // The folder appears only when the first packet is stored; the sender watches the nearest
    // existing parent folder until then.
    makePrivateFolder(m_directory);
    fileio::writeAtomically(m_directory + QLatin1Char('/') + packetFileName(message.id), sealed);
}

void DeviceInboxOutbox::markSent(const Entry &entry) const
{
    checkEntryFolder(entry);
    // packet() has already checked the folder and the id; the message is opened once more here to
    // compute its receipt.
    const QByteArray bytes = packet(entry);
    const DeviceInboxMessage message = DeviceInboxEnvelope::open(bytes, m_configuration, now());

    // Receipts live as long as their message is queued or its delivered copy is still in Sent/.
    // Once that copy has expired the message is long delivered and its receipt goes too, so
    // the list never fills up with years of history and stays cheap to read on every copy.
    QHash<QString, QString> receipts = loadReceipts();
    // Both folders are read before this entry moves, so its own id, still queued, keeps its
    // receipt. Ids whose packets have left Sent/ lose theirs.
    const QSet<QString> kept = storedIds(m_directory) + storedIds(sentDirectory());
    for (auto receipt = receipts.begin(); receipt != receipts.end();) {
        if (kept.contains(receipt.key()))
            ++receipt;
        else
            receipt = receipts.erase(receipt);
    }
    // Base64 of the 32-byte HMAC; enqueue compares against it to recognise a resend of this
    // message.
    receipts.insert(json::uuidText(entry.id), base64::encode(receiptValue(message)));
    writeReceipts(receipts);

    const QString sent = sentDirectory();
    makePrivateFolder(sent);
    // The Sent copy keeps the queued file's name, the canonical id with its extension.
    const QString destination = sent + QLatin1Char('/') + entry.path.section(QLatin1Char('/'), -1);
    if (!statNoFollow(destination)) {
        moveFile(entry.path, destination);
    } else {
        // An existing Sent copy must hold identical bytes; only then is the queued file simply
        // removed.
        if (readStoredFile(destination) != readStoredFile(entry.path))
            throw AppError::invalid("发送回执冲突。");
        removeFile(entry.path);
    }
    // The Sent copy is dated at delivery, not at sealing, so the retention day counts from
    // delivery.
    setModificationDate(destination, now());
    pruneSent();
}

void DeviceInboxOutbox::carryOver(const PairingConfiguration &from, const PairingConfiguration &to,
                                  const std::optional<QString> &baseDirectory)
{
    const DeviceInboxOutbox old(from, baseDirectory);
    const DeviceInboxOutbox next(to, baseDirectory);
    // The same folder means this queue is unaffected by the change; no old folder means nothing
    // waits.
    if (old.directory() == next.directory() || !statNoFollow(old.directory()))
        return;
    // The same device under the same key, reached through another relay: what waits goes on
    // waiting in the new queue, sealed again for it. Under another channel or key nobody can
    // open it any more.
    if (from.channelID == to.channelID && from.encryptionKey == to.encryptionKey) {
        for (const Entry &entry : old.entries()) {
            try {
                // Each message is opened with the old pairing and sealed afresh by enqueue into
                // the new relay's folder. enqueue returns without storing when the same message is
                // already there.
                next.enqueue(DeviceInboxEnvelope::open(old.packet(entry), from, old.now()));
            } catch (const std::exception &) {
                // An expired or damaged message is dropped with its old queue.
            }
        }
    }
    // Reached on every change of folder, whether or not messages were copied. If the removal
    // fails, it raises a file error with EIO.
    if (!QDir(old.directory()).removeRecursively())
        throw fileError(old.directory(), EIO);
}

} // namespace wm
