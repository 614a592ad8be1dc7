#pragma once

#include <QString>

namespace wm {

// Whether an image may go to the annotation editor: a regular file (no link) of 1 byte to
// 128 MiB holding exactly one image that Qt can read, 1 to 20,000 pixels a side and at most
// 40,000,000 pixels. Only the header is read; no pixel is decoded. Any failure answers false.
namespace ClipImageEditing {

inline constexpr qint64 maximumBytes = 134'217'728; // 128 MiB
inline constexpr int maximumSide = 20'000;
inline constexpr qint64 maximumPixels = 40'000'000;

bool canEdit(const QString &path);

// The pixel rule alone: each side 1 to 20,000 and w ≤ 40,000,000 / h.
bool withinPixelLimits(qint64 width, qint64 height);

} // namespace ClipImageEditing

} // namespace wm
