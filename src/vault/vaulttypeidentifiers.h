#pragma once

#include "vault/vaultentry.h"

#include <QString>

namespace wm::vaulttypes {

// The type identifiers the vault writes into its index, kept as the other platforms of the
// user's devices read them.
inline const QString folder = QStringLiteral("public.folder");
inline const QString plainText = QStringLiteral("public.plain-text");
inline const QString url = QStringLiteral("public.url");
inline const QString data = QStringLiteral("public.data");

// The identifier for a file name's extension (case-insensitive), "public.data" when unknown.
QString forFileName(const QString &fileName);

// True when the identifier is known and is, or descends from, `ancestor`.
bool conformsTo(const QString &identifier, const QString &ancestor);
bool isKnown(const QString &identifier);

} // namespace wm::vaulttypes
