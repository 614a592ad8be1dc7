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

    bool operator==(const RelayBatch &) const = default;
};

} // namespace wm
