#pragma once

#include "core/pairingconfiguration.h"
#include "transport/deviceinboxmessage.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace wm {

// The persistent queue of sealed device messages still to be delivered to the paired device,
// one per pairing: "<base>/DeviceOutbox/<channelID>/<digest>/", where the digest (64 lower-case
// hex digits) is SHA-256 of the pairing key followed by the relay URL text (or "local"), so a
// new key or relay starts an empty queue. Inside:
//   <ID>.encrypted   one queued packet (the upper-case message id)
//   receipts.json    {"<ID>": "<Base64 HMAC-SHA256(key, sorted message JSON)>", …}
//   Sent/<ID>.encrypted   a delivered packet, kept for a day within the byte budget
// Folders get mode 0700.
//
// A plain value: every call reads the folder afresh and keeps nothing in memory. Operations are
// synchronous and throw AppError, json::DecodingError or CryptoError; callers serialise them.
//
// Receipts are kept while their message is queued or its delivered copy is still in Sent/; once
// that copy has expired the receipt is dropped at the next mark, so the list stays small and the
// receipt limit is not reached by years of ordinary use.
class DeviceInboxOutbox {
public:
    static constexpr qint64 defaultMaximumBytes = 134'217'728; // 128 MiB
    static constexpr qint64 defaultMaximumReceipts = 100'000;
    static constexpr qint64 maximumReceiptFileBytes = 16'777'216;
    static constexpr qint64 sentRetentionSeconds = 86'400;
    static constexpr char folderName[] = "DeviceOutbox";
    static constexpr char receiptsFileName[] = "receipts.json";
    static constexpr char sentFolderName[] = "Sent";
    static constexpr char packetExtension[] = "encrypted";

    using Clock = std::function<QDateTime()>;

    // One queued file.
    struct Entry {
        QUuid id;
        QString path;   // absolute path of the file
        QDateTime date; // modification date; distantPast() when unknown
        bool operator==(const Entry &) const = default;
    };

    // Touches nothing on disk. An absent base folder means the application folder; a null
    // clock means the current time.
    explicit DeviceInboxOutbox(PairingConfiguration configuration,
                               const std::optional<QString> &baseDirectory = std::nullopt,
                               qint64 maximumBytes = defaultMaximumBytes,
                               qint64 maximumReceipts = defaultMaximumReceipts, Clock clock = {});

    const PairingConfiguration &configuration() const { return m_configuration; }
    const QString &directory() const { return m_directory; }
    qint64 maximumBytes() const { return m_maximumBytes; }
    qint64 maximumReceipts() const { return m_maximumReceipts; }

    // The queued entries, oldest first (equal dates by id text). A "*.encrypted" item that is
    // not one of ours (name not the upper-case id, not a regular file, a symbolic link) is
    // passed over; a regular file of this user's by such a name is removed.
    QList<Entry> entries() const;
    // The stored packet bytes after checking that they open to the entry's message.
    QByteArray packet(const Entry &entry) const;
    // Stores the message's packet; returns without storing when the same message is already
    // queued or delivered. Throws "重复的发送标识。" for another message under a used id, and
    // the receipt-limit and 128 MiB texts when the queue is full.
    void enqueue(const DeviceInboxMessage &message) const;
    // Records the receipt, moves the packet to Sent/ and prunes Sent/.
    void markSent(const Entry &entry) const;

    // The receipt value of a message under this pairing (32 bytes).
    QByteArray receiptValue(const DeviceInboxMessage &message) const;
    // The receipt list as stored: upper-case id text → Base64 receipt value.
    QHash<QString, QString> loadReceipts() const;

    // After the pairing changed from `from` to `to`: with the same channel and key, the
    // messages waiting under the old relay move into the new queue; otherwise they are
    // dropped. The old queue goes with its receipts either way. Throws when it cannot be
    // removed.
    static void carryOver(const PairingConfiguration &from, const PairingConfiguration &to,
                          const std::optional<QString> &baseDirectory = std::nullopt);

    // The 64-digit folder name of a pairing's queue.
    static QString digestName(const PairingConfiguration &configuration);
    static QDateTime distantPast();

private:
    QDateTime now() const;
    QString sentDirectory() const;
    QString packetFileName(const QUuid &id) const;
    QByteArray readStoredFile(const QString &path) const;
    void checkEntryFolder(const Entry &entry) const;
    bool matchesStored(const QString &path, const DeviceInboxMessage &message,
                       bool viaPacketCheck) const;
    void pruneSent() const;
    QSet<QString> storedIds(const QString &folder) const;
    void writeReceipts(const QHash<QString, QString> &receipts) const;

    PairingConfiguration m_configuration;
    QString m_directory;
    qint64 m_maximumBytes;
    qint64 m_maximumReceipts;
    Clock m_clock;
};

} // namespace wm
