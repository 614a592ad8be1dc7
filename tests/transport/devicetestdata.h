#pragma once

#include "core/pairingtestdata.h"
#include "support/errorof.h"
#include "transport/deviceinboxmessage.h"

namespace wm::test {

// A fixed capability of the forms every reader requires.
inline PublicLinkCapability sampleCapability()
{
    return PublicLinkCapability{QStringLiteral("3f2a8c1e-5b7d-4e9a-8c6b-2d1e0f9a8b7c"),
                                QString(43, u'A').replace(40, 3, QStringLiteral("_-z")),
                                QByteArray(32, '\x5a')};
}

inline DeviceFileOffer sampleOffer()
{
    return DeviceFileOffer{sampleCapability(), QStringLiteral("报告.pdf"), 1'048'576};
}

// The fixed checking time of the message tests; the sample payload was made well before it.
inline QDateTime sampleNow()
{
    return QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
}

inline DeviceInboxMessage
sampleFileMessage(const QUuid &id = QUuid(QStringLiteral("9c4d2e1f-7a6b-4c3d-8e2f-1a0b9c8d7e6f")))
{
    return DeviceInboxMessage(sampleOffer(), QStringLiteral("工作室的 Mac"), id,
                              sampleNow().addSecs(-60));
}

inline DeviceInboxMessage sampleClipboardMessage()
{
    return DeviceInboxMessage(samplePayload());
}

} // namespace wm::test
