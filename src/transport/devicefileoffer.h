#pragma once

#include "links/publiclinkcapability.h"

#include <QJsonObject>
#include <QString>

namespace wm {

// The part of a device message that announces a file: the public link the device downloads it
// from, the file's name and its size. Built without checks; validate() before use.
struct DeviceFileOffer {
    static constexpr qint64 maximumByteCount = 1'073'741'824; // 1 GiB, both ends included

    PublicLinkCapability capability;
    QString name;
    qint64 byteCount = 0;

    bool operator==(const DeviceFileOffer &) const = default;

    // Throws the first broken rule: the file-name check "文件名称无效。", AppError::invalid
    // "每个文件最多支持 1 GiB。", "文件分享信息无效。", or the link reader's own error when the
    // capability does not come back unchanged from its link.
    void validate() const;

    // "capability" (the capability's object), "name", "byteCount"; all required when decoding.
    QJsonObject toJson() const;
    static DeviceFileOffer fromJson(const QJsonObject &object); // throws json::DecodingError
    // The same reading, through either JSON reader (json::fast::FastFields or GenericFields),
    // so the object can be read where it stands inside a larger document.
    template <typename Fields> static DeviceFileOffer read(const Fields &fields);
};

} // namespace wm
