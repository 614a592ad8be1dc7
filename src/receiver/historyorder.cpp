/*
 * Orders history entries by creation date, with ties broken by comparing the identifiers'
 * canonical text case-sensitively. Both the pairwise test and the sort use this rule.
 */
#include "receiver/historyorder.h"

#include "core/jsoncoding.h"

#include <algorithm>

namespace wm::HistoryOrder {

namespace {

// Ordinal comparison of the canonical texts.
int compareIDs(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseSensitive);
}

} // namespace

bool isNewer(const QDateTime &date, const QUuid &id, const QDateTime &otherDate,
             const QUuid &otherID)
{
    if (date != otherDate)
        return date > otherDate;
    // Example: on equal dates, an identifier whose text begins with "A" (0x41) beats one beginning
    // with "9" (0x39), so its entry is newer.
    return compareIDs(json::uuidText(id), json::uuidText(otherID)) > 0;
}

bool isNewer(const ReceivedClip &a, const ReceivedClip &b)
{
    return isNewer(a.createdAt, a.id, b.createdAt, b.id);
}

bool isNewerThanLatest(const QDateTime &date, const QUuid &id,
                       const std::optional<QDateTime> &latestDate,
                       const std::optional<QUuid> &latestID)
{
    if (!latestDate)
        return true;
    // A later date wins even when its identifier text is smaller; the identifiers are compared
    // only on equal dates.
    if (date != *latestDate)
        return date > *latestDate;
    const QString latestText = latestID ? json::uuidText(*latestID) : QString();
    return compareIDs(json::uuidText(id), latestText) > 0;
}

void sortNewestFirst(QList<ReceivedClip> &clips)
{
    // With isNewer as the less-than, newer entries come first, and entries equal in date and
    // identifier give false both ways.
    std::stable_sort(clips.begin(), clips.end(),
                     [](const ReceivedClip &a, const ReceivedClip &b) { return isNewer(a, b); });
}

} // namespace wm::HistoryOrder
