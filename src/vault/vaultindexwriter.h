#pragma once

#include "vault/vaultentry.h"

#include <QList>
#include <QString>

namespace wm {

// Writes the index bytes of `entries` (VaultStore::encodeIndex) to `path` as
// fileio::writeAtomically does, in parts as they are encoded.
void writeIndexFile(const QList<VaultEntry> &entries, const QString &path);

} // namespace wm
