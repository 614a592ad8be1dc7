#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>
#include <string_view>

namespace wm {

enum class VaultKind { Folder, Text, Link, Image, Video, File };

QString vaultKindRawValue(VaultKind kind);                          // "folder", "text", …
const char *vaultKindRawText(VaultKind kind);                       // the same, as ASCII
std::optional<VaultKind> vaultKindFromRawValue(const QString &raw); // exact, case-sensitive
std::optional<VaultKind> vaultKindFromRawValue(std::string_view utf8);

// One saved item or folder of the vault index. Non-folder entries own the object file named
// by the upper-case text of their id.
struct VaultEntry {
    QUuid id;
    std::optional<QUuid> parentID; // absent at the top level
    QString name;
    VaultKind kind = VaultKind::File;
    QString typeIdentifier;
    qint64 byteCount = 0;
    QDateTime createdAt;

    bool operator==(const VaultEntry &) const = default;

    bool isFolder() const { return kind == VaultKind::Folder; }
    // Name of the symbol drawing standing for the kind ("folder", "doc.text", "film", …).
    QString symbolName() const;

    QJsonObject toJson() const;
    static VaultEntry fromJson(const QJsonObject &object); // throws json::DecodingError
};

// One local file or folder handed to the store to be saved.
struct VaultImport {
    QUrl url;
    std::optional<QString> suggestedName;
    std::optional<QString> typeIdentifier;
};

} // namespace wm
