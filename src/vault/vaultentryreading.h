/*
 * Fills every VaultEntry field from a Fields reader, in order. Missing or mistyped required fields
 * are left to the reader's require methods. A kind text outside the table throws
 * json::DecodingError that quotes it.
 */
#pragma once

#include "core/jsonfast.h"
#include "vault/vaultentry.h"

namespace wm {

// The reading of one index entry, through either JSON reader (see json::fast).
template <typename Fields> VaultEntry readVaultEntry(const Fields &fields)
{
    VaultEntry entry;
    entry.id = fields.requireUuid("id");
    entry.parentID = fields.optionalUuid("parentID");
    entry.name = fields.requireString("name");
    const QString kind = fields.requireString("kind");
    // Case-sensitive, so "Folder" is rejected.
    const auto parsed = vaultKindFromRawValue(kind);
    if (!parsed)
        throw json::DecodingError(QStringLiteral("unknown vault kind \"%1\"").arg(kind));
    entry.kind = *parsed;
    entry.typeIdentifier = fields.requireString("typeIdentifier");
    entry.byteCount = fields.requireInteger("byteCount");
    entry.createdAt = fields.requireDate("createdAt");
    return entry;
}

} // namespace wm
