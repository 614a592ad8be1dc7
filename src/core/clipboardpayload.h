#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace wm {

enum class ClipboardKind { Text, Link, Image, File };

QString clipboardKindText(ClipboardKind kind);                     // "text", "link", …
// The kind's title as the kind filters store it and show it (a text key): "文字", "链接", …
QString clipboardKindTitleKey(ClipboardKind kind);
std::optional<ClipboardKind> clipboardKindFromText(const QString &text);  // exact, case-sensitive
const QList<ClipboardKind> &allClipboardKinds();                   // text, link, image, file
// The history filter's categories in menu order, as text keys: "全部", then text, image, link
// and file (the menu order differs from the order of the kinds).
const QStringList &historyCategoryKeys();

struct ClipboardItem {
    ClipboardKind kind = ClipboardKind::Text;
    QString name;
    QString typeIdentifier;
    QByteArray data;

    bool operator==(const ClipboardItem &) const = default;

    QJsonObject toJson() const;
    static ClipboardItem fromJson(const QJsonObject &object);  // throws DecodingError
};

struct ClipboardPayload {
    static constexpr qint64 maximumTotalBytes = 8'388'608;
    static constexpr int maximumItemCount = 20;

    QUuid id;
    QDateTime createdAt;
    QString sourceDevice;
    QList<ClipboardItem> items;

    bool operator==(const ClipboardPayload &) const = default;

    // Throws AppError::invalid with the first broken rule's sentence.
    void validate() const;

    QJsonObject toJson() const;
    QByteArray toJsonBytes() const;  // compact
    static ClipboardPayload fromJson(const QJsonObject &object);    // throws DecodingError
    // The same reading, through either JSON reader (json::fast::FastFields or GenericFields),
    // so the object can be read where it stands inside a larger document.
    template <typename Fields> static ClipboardPayload read(const Fields &fields);
    static ClipboardPayload fromJsonBytes(const QByteArray &bytes);  // throws DecodingError
};

}  // namespace wm
