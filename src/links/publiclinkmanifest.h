#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace wm {

// The plaintext of a link's sealed manifest: what the downloaded file must turn out to be.
struct PublicLinkManifest {
    static constexpr qint64 formatVersion = 1;

    qint64 version = formatVersion;
    QString id;
    QString name;
    QString typeIdentifier;
    QString mimeType;
    qint64 byteCount = 0;
    qint64 chunkCount = 1;
    QString sha256; // 64 lower-case hexadecimal digits

    bool operator==(const PublicLinkManifest &) const = default;

    // The downloader's check against the link it reads: the name's own error ("文件名称无效。"),
    // then AppError::invalid "文件信息校验失败。" for a wrong version, id (case counts), size or
    // chunk count, a size over 1 GiB, or a digest that is not 64 lower-case hex digits.
    void validate(const QString &expectedID, qint64 expectedByteCount,
                  qint64 expectedChunkCount) const;

    // All eight keys required when decoding (json::DecodingError).
    QJsonObject toJson() const;
    QByteArray toJsonBytes() const;
    static PublicLinkManifest fromJson(const QJsonObject &object);
    static PublicLinkManifest fromJsonBytes(const QByteArray &bytes);
    // The same reading, through either JSON reader (json::fast::FastFields or GenericFields).
    template <typename Fields> static PublicLinkManifest read(const Fields &fields);
};

} // namespace wm
