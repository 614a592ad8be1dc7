#pragma once

#include "vault/vaultentry.h"

#include <QByteArrayView>
#include <QList>
#include <optional>

namespace wm {

// Reads the index when its bytes are exactly in the form VaultStore::encodeIndex writes:
// compact JSON, the keys of every object in their written order, strings without escapes,
// valid UTF-8, and every entry one the index readers accept as it stands. For anything else it
// returns nullopt and reads nothing, so the full JSON reader judges those bytes as before.
// What it returns is what the full reader returns for the same bytes.
std::optional<QList<VaultEntry>> readPlainIndex(QByteArrayView bytes);

} // namespace wm
