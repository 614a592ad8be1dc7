#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QUrl>

namespace wm {

// Everything a receiver needs to fetch and open one public link: the link id, the read token and
// the content key. It is what the link address encodes and what a device file offer carries.
// Decoding checks no form; the forms are enforced where a capability enters from outside (the
// link reader below, the device file offer check).
struct PublicLinkCapability {
    static constexpr qsizetype keySize = 32;
    static constexpr qsizetype tokenLength = 43; // unpadded Base64url of 32 bytes
    // Head of the associated-data text of every sealed manifest and chunk (19 ASCII bytes).
    static constexpr char contextLabel[] = "wrenmantle-link-v1:";
    // Part labels: the manifest (8 bytes), and chunk i as chunkLabel followed by i in decimal.
    static constexpr char manifestPart[] = "manifest";
    static constexpr char chunkLabel[] = "chunk:";

    QString id;     // canonical lower-case UUID text
    QString token;  // 43 characters of A-Z a-z 0-9 - _
    QByteArray key; // 32 bytes

    bool operator==(const PublicLinkCapability &) const = default;

    // A fresh link id, read token and content key. Never fails.
    static PublicLinkCapability generate();

    // The associated-data text for one part of this link: label, id, ":", part label.
    QString context(const QString &part) const;
    static QString chunkPart(qint64 index); // "chunk:" followed by the index

    // "id", "token", "key" (padded Base64); all three required when decoding (DecodingError).
    QJsonObject toJson() const;
    static PublicLinkCapability fromJson(const QJsonObject &object);
    // The same reading, through either JSON reader (json::fast::FastFields or GenericFields),
    // so the object can be read where it stands inside a larger document.
    template <typename Fields> static PublicLinkCapability read(const Fields &fields);

    // The web-form link: service origin, "/s/", id, "#v=1&t=", token, "&k=", Base64url key.
    QUrl url() const;
    // The strict reader of the web form (hosted service hosts only) and of the application form
    // "wrenmantle://file/<id>#…", from the link's text: scheme and host must be written exactly
    // (in lower case). Throws AppError::invalid
    // "分享链接不完整，请复制包含密钥的完整链接。" or "分享链接无效。".
    static PublicLinkCapability parse(const QString &link);
    // The same for a URL the application made itself. A QUrl has already folded its scheme and
    // host to lower case, so links from outside are read from their text.
    static PublicLinkCapability parse(const QUrl &link);

    // "https://" and the hosted service's main host.
    static const QUrl &serviceOrigin();
    // The host names the reader accepts for the web form (the hosted service's two hosts).
    static const QSet<QString> &acceptedHosts();
};

} // namespace wm
