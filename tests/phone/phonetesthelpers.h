#pragma once

#include "core/apperror.h"
#include "core/clipboardpayload.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QUuid>
#include <functional>

namespace wm::test {

// A one-item text clip made now (millisecond precision, as JSON keeps it).
inline ClipboardPayload textClip(const QString &text, const QUuid &id = QUuid::createUuid())
{
    ClipboardPayload payload;
    payload.id = id;
    payload.createdAt =
        QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch(), Qt::UTC);
    payload.sourceDevice = QStringLiteral("Pixel");
    payload.items = {ClipboardItem{ClipboardKind::Text, QStringLiteral("Text"),
                                   QStringLiteral("public.utf8-plain-text"), text.toUtf8()}};
    return payload;
}

// A file of `size` bytes (sparse, so 128 MiB costs nothing) last modified `ageSeconds` ago.
inline void makeFiller(const QString &path, qint64 size, int ageSeconds)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.resize(size))
        throw std::runtime_error("cannot make filler file");
    file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds),
                     QFileDevice::FileModificationTime);
}

// The message of the AppError `work` throws, or "" when it throws nothing (other exceptions
// pass through).
inline QString appErrorMessageOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const AppError &error) {
        return error.message();
    }
    return {};
}

} // namespace wm::test
