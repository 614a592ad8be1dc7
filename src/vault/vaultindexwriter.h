#pragma once

#include "vault/vaultentry.h"

#include <QList>
#include <QString>
#include <functional>

namespace wm {

// Writes the index bytes of `entries` (VaultStore::encodeIndex) to `path` as
// fileio::writeAtomically does, in parts as they are encoded. `beforeCommit` runs once every
// byte is written and on its way to the disk, before the file is flushed and put in place:
// what it throws leaves `path` as it was.
void writeIndexFile(const QList<VaultEntry> &entries, const QString &path,
                    const std::function<void()> &beforeCommit);

} // namespace wm
