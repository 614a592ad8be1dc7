#pragma once

#include "platform/appfolders.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace wm {

// Remembers why the last "复制到 Wrenmantle" share action could not confirm its delivery, so
// that a later call can show it once: "LatestActionFailure.json" in the application folder.
class ActionFailureStore {
public:
    ActionFailureStore() = delete;

    static constexpr qsizetype maximumMessageLength = 500; // user-perceived characters
    static constexpr qint64 maximumFileBytes = 8192;
    static constexpr qint64 maximumAgeSeconds = 86'400;

    struct Failure {
        QDateTime createdAt;
        QString message;

        QByteArray toJsonBytes() const;                        // "createdAt", "message"
        static Failure fromJsonBytes(const QByteArray &bytes); // throws json::DecodingError
    };

    static QString filePath(const QString &appFolder);

    // Stores the failure's sentence (cut to its first 500 characters) with the time, replacing
    // any earlier record. Problems are ignored.
    static void record(const QString &description,
                       const QString &appFolder = platform::appSupportDirectory(),
                       const QDateTime &now = QDateTime::currentDateTimeUtc());

    // The one-time notice of the stored failure, or nullopt. The record is deleted once it has
    // been read, also when it turns out to be damaged or older than a day; a file of unknown
    // size or over 8,192 bytes is left alone. Never fails.
    static std::optional<QString>
    takeMessage(const QString &appFolder = platform::appSupportDirectory(),
                const QDateTime &now = QDateTime::currentDateTimeUtc());
};

} // namespace wm
