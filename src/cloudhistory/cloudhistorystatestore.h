#pragma once

#include "cloudhistory/cloudhistoryledger.h"

#include <QDateTime>
#include <QString>

// Reading and writing "CloudHistory/state.json".
namespace wm::CloudHistoryStateStore {

// The empty ledger when nothing is at the path; otherwise the decoded file, read through the
// bounded reader (a FIFO, a device, a folder or a link is refused at once). Throws the read
// failure (AppError) or json::DecodingError.
CloudHistoryLedger load(const QString &path);
// The bytes of a file load() refused, for salvaging what still reads; empty when they cannot be
// read within the same bounds.
QByteArray readForSalvage(const QString &path);
// Makes the containing folder (0700) and writes the ledger atomically (0600). Throws AppError;
// the previous file then stays as it was.
void save(const CloudHistoryLedger &ledger, const QString &path);
// Renames an unreadable state file beside itself as "state.unreadable-<UTC time>.json" without
// replacing anything, so its bytes stay for the user. True when it was moved or is no longer
// there.
bool moveAside(const QString &path, const QDateTime &now);

} // namespace wm::CloudHistoryStateStore
