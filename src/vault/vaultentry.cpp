/*
 * Maps each VaultKind to its stored raw text and its symbol name through one table. It also writes
 * a VaultEntry as JSON. Reading back goes through the shared readVaultEntry template over a
 * generic field reader, so the same rules serve both JSON readers.
 */
#include "vault/vaultentry.h"

#include "core/jsoncoding.h"
#include "vault/vaultentryreading.h"

namespace wm {

namespace {
struct KindRow {
    VaultKind kind;
    const char *raw;
    const char *icon;
};
// This is the only table of kinds. Lookups in both directions scan it linearly.
constexpr KindRow kKinds[] = {
    {VaultKind::Folder, "folder", "folder"},
    {VaultKind::Text, "text", "doc.text"},
    {VaultKind::Link, "link", "link"},
    {VaultKind::Image, "image", "photo"},
    {VaultKind::Video, "video", "film"},
    {VaultKind::File, "file", "doc"},
};

const KindRow &row(VaultKind kind)
{
    for (const KindRow &candidate : kKinds)
        if (candidate.kind == kind)
            return candidate;
    // Reached only for a value outside the enumerators. It falls back to File's row, which relies
    // on File staying at index 5.
    return kKinds[5];
}
} // namespace

QString vaultKindRawValue(VaultKind kind)
{
    return QLatin1String(row(kind).raw);
}

const char *vaultKindRawText(VaultKind kind)
{
    return row(kind).raw;
}

// The match is exact. Unknown text gives nullopt, which readVaultEntry turns into a DecodingError.
std::optional<VaultKind> vaultKindFromRawValue(const QString &raw)
{
    for (const KindRow &candidate : kKinds)
        if (raw == QLatin1String(candidate.raw))
            return candidate.kind;
    return std::nullopt;
}

std::optional<VaultKind> vaultKindFromRawValue(std::string_view utf8)
{
    for (const KindRow &candidate : kKinds)
        if (utf8 == candidate.raw)
            return candidate.kind;
    return std::nullopt;
}

QString VaultEntry::symbolName() const
{
    return QLatin1String(row(kind).icon);
}

QJsonObject VaultEntry::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), json::uuidText(id));
    // parentID is absent for top-level entries, so it goes through putOptional instead of a plain
    // insert.
    json::putOptional(object, QStringLiteral("parentID"), parentID);
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("kind"), vaultKindRawValue(kind));
    object.insert(QStringLiteral("typeIdentifier"), typeIdentifier);
    object.insert(QStringLiteral("byteCount"), byteCount);
    // The date is stored through json::dateToReference, and readVaultEntry reads it back with
    // requireDate.
    object.insert(QStringLiteral("createdAt"), json::dateToReference(createdAt));
    return object;
}

VaultEntry VaultEntry::fromJson(const QJsonObject &object)
{
    // Wraps the object in GenericFields so it goes through the same readVaultEntry as the fast
    // reader.
    return readVaultEntry(json::fast::GenericFields(object));
}

} // namespace wm
