#pragma once

#include "core/clipboardpayload.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>

namespace wm {

// One row of the clip history: what the lists show of a stored clip, and where its files are.
// The ledger keeps rows in the JSON form below.
struct ReceivedClip {
    QUuid id;            // the payload's id; also the name of the clip's folder
    QDateTime createdAt; // the payload's creation date
    QString sourceDevice;
    ClipboardKind kind = ClipboardKind::Text; // the kind of the first item
    QString title;
    QString subtitle;
    qint64 itemCount = 0;
    QUrl payloadURL;                // file URL of the clip's "payload.json"
    std::optional<QUrl> previewURL; // file URL of item 0's file when it is an image or a file

    // The symbol shown beside the row: "text.alignleft", "link", "photo" or "doc".
    QString systemImage() const;

    // Keys "id", "createdAt", "sourceDevice", "kind", "title", "subtitle", "itemCount",
    // "payloadURL" and, when present, "previewURL"; URLs as percent-escaped absolute text.
    QJsonObject toJson() const;
    static ReceivedClip fromJson(const QJsonObject &object); // throws json::DecodingError
    // The same reading, through either JSON reader (json::fast::FastFields or GenericFields).
    template <typename Fields> static ReceivedClip read(const Fields &fields);
};

} // namespace wm
