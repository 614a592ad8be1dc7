#include "vault/vaultentry.h"

#include "core/jsoncoding.h"

namespace wm {

namespace {
struct KindRow {
    VaultKind kind;
    const char *raw;
    const char *icon;
};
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
    return kKinds[5];
}
} // namespace

QString vaultKindRawValue(VaultKind kind)
{
    return QLatin1String(row(kind).raw);
}

std::optional<VaultKind> vaultKindFromRawValue(const QString &raw)
{
    for (const KindRow &candidate : kKinds)
        if (raw == QLatin1String(candidate.raw))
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
    json::putOptional(object, QStringLiteral("parentID"), parentID);
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("kind"), vaultKindRawValue(kind));
    object.insert(QStringLiteral("typeIdentifier"), typeIdentifier);
    object.insert(QStringLiteral("byteCount"), byteCount);
    object.insert(QStringLiteral("createdAt"), json::dateToReference(createdAt));
    return object;
}

VaultEntry VaultEntry::fromJson(const QJsonObject &object)
{
    VaultEntry entry;
    entry.id = json::requireUuid(object, QStringLiteral("id"));
    entry.parentID = json::optionalUuid(object, QStringLiteral("parentID"));
    entry.name = json::requireString(object, QStringLiteral("name"));
    const QString kind = json::requireString(object, QStringLiteral("kind"));
    const auto parsed = vaultKindFromRawValue(kind);
    if (!parsed)
        throw json::DecodingError(QStringLiteral("unknown vault kind \"%1\"").arg(kind));
    entry.kind = *parsed;
    entry.typeIdentifier = json::requireString(object, QStringLiteral("typeIdentifier"));
    entry.byteCount = json::requireInteger(object, QStringLiteral("byteCount"));
    entry.createdAt = json::requireDate(object, QStringLiteral("createdAt"));
    return entry;
}

} // namespace wm
