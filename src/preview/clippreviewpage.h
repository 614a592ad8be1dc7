#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace wm {

// What the preview shows for one file, and the bounded reads behind it. The reads block: run
// them off the GUI thread.
namespace ClipPreviewPage {

enum class Kind { image, text, pdf, fallback };

// The largest stored clip payload: any clip's text is read whole; of a longer file the start is
// shown, with an ellipsis after it.
inline constexpr qint64 maximumTextBytes = 16'777'216;

// By the file's type (name and content): an image Qt can read, a text, a PDF, else the
// fallback page (name, size, type). HEIC and other formats without a Qt reader fall back.
Kind kindOf(const QString &path);

// The image scaled to fit `bound` (never enlarged), read without following a link; null when
// it cannot be read or its dimensions exceed the editor's limits (20,000 a side,
// 40,000,000 pixels), which the caller shows as the fallback page.
QImage loadImage(const QString &path, const QSize &bound);

// The file (at most maximumTextBytes of it, never half a character) as UTF-8, invalid bytes
// replaced, cut to what the page lays out (core/displaytext.h); an ellipsis marks every cut. No
// link followed.
QString loadText(const QString &path);

// The fallback page's facts.
struct FileFacts {
    QString name;
    qint64 size = -1; // -1: unknown
    QString typeName; // the type's description, e.g. "PNG image"
    QString iconName; // the desktop icon theme's name for the type
};
FileFacts factsOf(const QString &path);

} // namespace ClipPreviewPage

} // namespace wm
