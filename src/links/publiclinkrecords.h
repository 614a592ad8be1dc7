#pragma once

#include "links/publiclinkcapability.h"
#include "links/publiclinkmanifest.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The plain records public links exchange with the sharing service and keep on disk. Dates are
// the service's texts, never JSON dates.
namespace wm {

// The service's view of a link. Every key required when decoding; a null is refused.
struct PublicLinkRemote {
    QString id;
    QString encryptedManifest; // standard Base64 of the sealed manifest
    qint64 byteCount = 0;
    qint64 chunkCount = 0;
    QString createdAt;
    QString expiresAt;
    QString status; // a download goes on only when "ready"
    QList<qint64> chunkIndices;

    bool operator==(const PublicLinkRemote &) const = default;
    QJsonObject toJson() const;
    static PublicLinkRemote fromJson(const QJsonObject &object);
};

// The owner's record of one of its own links.
struct LocalPublicLink {
    PublicLinkCapability capability;
    PublicLinkManifest manifest;
    QString encryptedManifest;
    std::optional<QString> expiresAt; // left out of the JSON while absent
    bool ready = false;

    const QString &id() const { return capability.id; }
    bool operator==(const LocalPublicLink &) const = default;

    // True when expiresAt is an ISO 8601 date-time with a time zone (fractional seconds or not)
    // that is not later than `now`. Absent or unreadable text is not expired.
    bool isExpired(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
    // expiresAt read as that form; none when absent or unreadable.
    std::optional<QDateTime> expiryDate() const;

    QJsonObject toJson() const;
    static LocalPublicLink fromJson(const QJsonObject &object);
};

// The body of the request that registers a link with the service (encoding only).
struct PublicLinkCreation {
    QString id;
    QString readToken;
    QString encryptedManifest;
    qint64 byteCount = 0;
    qint64 chunkCount = 0;

    QJsonObject toJson() const;
};

// The resume record kept beside a partial download.
struct PublicLinkCheckpoint {
    QString fingerprint;
    qint64 chunks = 0;

    bool operator==(const PublicLinkCheckpoint &) const = default;
    QJsonObject toJson() const;
    static PublicLinkCheckpoint fromJson(const QJsonObject &object);
};

} // namespace wm
