#pragma once

#include "core/cryptoenvelope.h"

#include <QByteArray>
#include <QtEndian>

namespace wm {

// The local-network exchange: one TCP connection carries one frame — a 4-byte big-endian
// length N (1 … 16,777,216) followed by N packet bytes — answered by one 33-byte receipt
// (status byte ‖ HMAC). Nothing else is ever sent on the connection.
namespace LocalFraming {

inline constexpr qsizetype headerSize = 4;
inline constexpr qsizetype minimumPacketSize = 1;
inline constexpr qsizetype maximumPacketSize = CryptoEnvelope::maximumPacketSize;
inline constexpr qsizetype receiptSize = CryptoEnvelope::receiptSize;
inline constexpr char serviceType[] = "_wrenmantle._tcp";

inline QByteArray header(quint32 length)
{
    QByteArray bytes(headerSize, '\0');
    qToBigEndian(length, bytes.data());
    return bytes;
}

inline quint32 readLength(const QByteArray &header)
{
    return qFromBigEndian<quint32>(header.constData());
}

} // namespace LocalFraming
} // namespace wm
