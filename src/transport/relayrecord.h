#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace wm {

// One stored packet as the relay hands it out.
struct RelayRecord {
    qint64 sequence = 0; // the record's position in the channel, assigned by the relay
    QString id;          // the record's identifier as the relay reports it
    QByteArray body;     // one sealed packet, exactly as uploaded

    // JSON: "sequence" (number), "id" (text), "body" (padded Base64). All required; other
    // members are ignored. Throws json::DecodingError.
    QJsonObject toJson() const;
    static RelayRecord fromJson(const QJsonObject &object);

    bool operator==(const RelayRecord &) const = default;
};

} // namespace wm
