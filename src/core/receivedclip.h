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

    // What a row may hold of its texts, in UTF-8 bytes. One character of text can be megabytes
    // (a letter under a pile of combining marks), so a bound in characters alone lets a handful
    // of clips outgrow the ledger's read limit; with these a full history stays a few megabytes.
    static constexpr qsizetype maximumTitleBytes = 1024;
    static constexpr qsizetype maximumSubtitleBytes = 4096;
    static constexpr qsizetype maximumSourceDeviceBytes = 1024;

    // The symbol shown beside the row: "text.alignleft", "link", "photo" or "doc".
    QString systemImage() const;

    // Cuts the title, the subtitle and the source device name to their bounds above. Rows are
    // made and read through it, so a stored row never holds more.
    void keepWithinBounds();
    // The longest start of the text that is at most `maximumBytes` long in UTF-8 and ends on a
    // character (grapheme cluster) boundary; when the first character alone is longer, or the
    // characters before the one that does not fit show nothing (format characters, white
    // space), the longest start that ends between two code points. The text itself when it fits.
    static QString leftUtf8Bytes(const QString &text, qsizetype maximumBytes);

    // Keys "id", "createdAt", "sourceDevice", "kind", "title", "subtitle", "itemCount",
    // "payloadURL" and, when present, "previewURL"; URLs as percent-escaped absolute text.
    QJsonObject toJson() const;
    // Throws json::DecodingError. Longer texts of rows written before the byte bounds are cut
    // to them here.
    static ReceivedClip fromJson(const QJsonObject &object);
    // The same reading, through either JSON reader (json::fast::FastFields or GenericFields).
    template <typename Fields> static ReceivedClip read(const Fields &fields);
};

} // namespace wm
