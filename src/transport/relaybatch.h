#pragma once

#include "transport/relayrecord.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

namespace wm {

// The answer to one long poll.
struct RelayBatch {
    qint64 cursor = 0;        // the position this answer reaches; the next poll's `after`
    QList<RelayRecord> items; // records after the requested position, in the relay's order

    // JSON: "cursor" (number) and "items" (array of records). Both required; other members are
    // ignored. Throws json::DecodingError.
    QJsonObject toJson() const;
    static RelayBatch fromJson(const QJsonObject &object);
    static RelayBatch fromJsonBytes(const QByteArray &bytes);
    // The same, letting go of the bytes as soon as they are parsed: a batch of 64 MiB is then
    // held at most about twice (its text, then the strings and the decoded bodies).
    static RelayBatch fromJsonBytes(QByteArray &&bytes);

    bool operator==(const RelayBatch &) const = default;
};

} // namespace wm
