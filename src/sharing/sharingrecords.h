#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace wm::json::fast {
class FastFields;
class GenericFields;
} // namespace wm::json::fast

// The records the sharing service and the sharing code exchange. JSON keys are the field names;
// every field is required unless it is an optional, unknown keys are ignored, and a missing key,
// a null in a required field or a value of the wrong type fails the whole record with
// json::DecodingError. No reader fills defaults or checks values beyond their types: the rules
// on values belong to the code that makes or uses a record.
// Each reader is written once, as read(Fields) over either field reader of core/jsonfast.h;
// fromJson reads an object already decoded, fromJsonBytes a whole body with the fast parser
// (and the generic one only where that refuses the bytes).
namespace wm {

// A person on the sharing service. For the device's own identity `id` is a lower-case UUID
// text made on the device; `publicKey` is standard Base64 of the raw 32-byte X25519 key.
struct SharingUser {
    QString id;
    QString username;
    QString displayName;
    QString publicKey;

    bool operator==(const SharingUser &) const = default;
    QJsonObject toJson() const;
    static SharingUser fromJson(const QJsonObject &object);
    static SharingUser fromJsonBytes(const QByteArray &bytes);
    template <typename Fields> static SharingUser read(const Fields &fields);
};

// One file message as the service lists it. `createdAt` and `expiresAt` are kept as the service
// writes them; `status` is "ready" once the file can be downloaded; `chunkIndices` are the
// chunks the service already holds.
struct SharingMessage {
    QString id;
    QString senderID;
    QString recipientID;
    QString encryptedManifest; // standard Base64 of the sealed ShareManifest JSON
    qint64 byteCount = 0;
    qint64 chunkCount = 0;
    QString createdAt;
    QString expiresAt;
    QString status;
    QList<qint64> chunkIndices;

    bool operator==(const SharingMessage &) const = default;
    QJsonObject toJson() const;
    static SharingMessage fromJson(const QJsonObject &object);
    static SharingMessage fromJsonBytes(const QByteArray &bytes);
    template <typename Fields> static SharingMessage read(const Fields &fields);
};

// The plaintext description of a shared file; only ever sent sealed.
struct ShareManifest {
    QString name;
    qint64 byteCount = 0;
    QString typeIdentifier;

    bool operator==(const ShareManifest &) const = default;
    QJsonObject toJson() const;
    static ShareManifest fromJson(const QJsonObject &object);
    static ShareManifest fromJsonBytes(const QByteArray &bytes);
    template <typename Fields> static ShareManifest read(const Fields &fields);
};

// Reply of GET "friends". (The writer is for the fake service and tests.)
struct FriendList {
    QList<SharingUser> friends;
    QList<SharingUser> incomingRequests;
    QList<SharingUser> outgoingRequests;

    QJsonObject toJson() const;
    static FriendList fromJson(const QJsonObject &object);
    static FriendList fromJsonBytes(const QByteArray &bytes);
    template <typename Fields> static FriendList read(const Fields &fields);
};

// One page of GET "messages": a cursor is absent (missing or null) when that list has no older
// page. SharingMessagePages walks the pages. (The writer is for the fake service and tests.)
struct MessageList {
    QList<SharingMessage> inbox;
    QList<SharingMessage> outbox;
    std::optional<qint64> nextInboxBefore;
    std::optional<qint64> nextOutboxBefore;

    QJsonObject toJson() const;
    static MessageList fromJson(const QJsonObject &object);
    static MessageList fromJsonBytes(const QByteArray &bytes);
    template <typename Fields> static MessageList read(const Fields &fields);
};

// Reply of a user search. (The writer is for the fake service and tests.)
struct UserSearch {
    QList<SharingUser> users;

    QJsonObject toJson() const;
    static UserSearch fromJson(const QJsonObject &object);
    static UserSearch fromJsonBytes(const QByteArray &bytes);
    template <typename Fields> static UserSearch read(const Fields &fields);
};

// The local record of an outgoing transfer that can be resumed ("transfer.json").
struct PendingShare {
    QString id;
    QString name;
    QString recipientName;
    qint64 byteCount = 0;
    SharingUser recipient;
    QString encryptedManifest;
    qint64 chunkCount = 0;
    QUrl sourceURL; // written as its absolute text

    bool operator==(const PendingShare &) const = default;
    QJsonObject toJson() const;
    static PendingShare fromJson(const QJsonObject &object);
    template <typename Fields> static PendingShare read(const Fields &fields);
};

// The local record of a finished download ("download.json").
struct LocalSharedFile {
    QString id;
    QString name;
    qint64 byteCount = 0;
    QUrl url; // written as its absolute text

    bool operator==(const LocalSharedFile &) const = default;
    QJsonObject toJson() const;
    static LocalSharedFile fromJson(const QJsonObject &object);
    static LocalSharedFile fromJsonBytes(const QByteArray &bytes);
    template <typename Fields> static LocalSharedFile read(const Fields &fields);
};

} // namespace wm
