#pragma once

#include "core/receivedclip.h"

#include <QDateTime>
#include <QList>
#include <QUuid>
#include <optional>

// Which of two history entries is newer: the later creation date; on equal dates the greater
// identifier text (upper-case canonical UUID, compared character by character, so digits sort
// before "A" to "F"). Equal dates and identifiers: neither is newer.
namespace wm::HistoryOrder {

bool isNewer(const QDateTime &date, const QUuid &id, const QDateTime &otherDate,
             const QUuid &otherID);
bool isNewer(const ReceivedClip &a, const ReceivedClip &b);

// Whether a clip beats the newest accepted one. Without a reference date every clip does; a
// reference without identifier counts as the empty text, which every identifier exceeds.
bool isNewerThanLatest(const QDateTime &date, const QUuid &id,
                       const std::optional<QDateTime> &latestDate,
                       const std::optional<QUuid> &latestID);

// Newest first; stable, so entries of which neither is newer keep their order.
void sortNewestFirst(QList<ReceivedClip> &clips);

} // namespace wm::HistoryOrder
