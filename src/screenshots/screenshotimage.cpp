#include "screenshots/screenshotannotation.h"
#include "screenshots/screenshotrenderer.h"

#include "core/fileio.h"

#include <QBuffer>
#include <QImageReader>
#include <cerrno>
#include <system_error>

namespace wm {

namespace {

// Enough for 40 million pixels at up to 8 bytes each (16-bit channels decode that wide).
constexpr int kAllocationLimitMiB = int(ScreenshotRenderer::maximumPixels * 8 / (1024 * 1024)) + 1;

[[noreturn]] void fail(ScreenshotRenderError::Kind kind)
{
    throw ScreenshotRenderError(kind);
}

} // namespace

ScreenshotImage ScreenshotImage::load(const QString &path)
{
    using Kind = ScreenshotRenderError::Kind;
    // One bounded read: the size is checked before reading and again on the bytes read.
    const fileio::BoundedRead read =
        fileio::readBounded(path, ScreenshotRenderer::maximumFileBytes);
    if (!read.ok()) {
        switch (read.failure) {
        case fileio::ReadFailure::Missing:
            throw std::system_error(ENOENT, std::generic_category());
        case fileio::ReadFailure::NotRegular:
        case fileio::ReadFailure::SymbolicLink:
            fail(Kind::unreadable);
        case fileio::ReadFailure::TooLarge:
            fail(Kind::tooLarge);
        case fileio::ReadFailure::IoError:
            throw std::system_error(EIO, std::generic_category());
        }
    }
    QByteArray bytes = *read.data;
    if (bytes.isEmpty())
        fail(Kind::unreadable);

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMiB);
    // A reader that cannot count the images of its format answers 0: that is one image.
    if (!reader.canRead() || reader.imageCount() < 0)
        fail(Kind::unreadable);
    // The header's size first, so a huge picture is refused without decoding it.
    const QSize header = reader.size();
    if (!header.isValid())
        fail(Kind::unreadable);
    if (!ScreenshotRenderer::withinPixelLimits(header))
        fail(Kind::tooLarge);
    QImage image = reader.read();
    if (image.isNull())
        fail(Kind::unreadable);
    if (!ScreenshotRenderer::withinPixelLimits(image.size()))
        fail(Kind::tooLarge);
    return ScreenshotImage{std::move(image), path};
}

} // namespace wm
