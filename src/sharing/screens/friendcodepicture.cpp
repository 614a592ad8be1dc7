/*
 * Reads QR codes from an image file in one blocking call. The file size and the header's declared
 * dimensions are checked before any pixel is decoded. The picture is then converted to 8-bit
 * grayscale and passed to ZXing, limited to QR codes. firstFriendLink picks the first decoded text
 * that carries the friend-link prefix.
 */
#include "sharing/screens/friendcodepicture.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
// Selects ZXing's UTF-8 text interface, so code.text() below yields UTF-8 for fromStdString.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace wm::FriendCodePicture {

Scan scan(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return {Scan::Outcome::unreadable, {}};
    if (info.size() > maximumFileBytes)
        return {Scan::Outcome::refused, {}};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // size() reads only the header, so oversized pictures are refused here without decoding them.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {Scan::Outcome::unreadable, {}};
    // The 64-bit product avoids int overflow: 50000 × 50000 = 2,500,000,000 exceeds 100,000,000
    // and is refused.
    if (qint64(size.width()) * qint64(size.height()) > maximumPixels)
        return {Scan::Outcome::refused, {}};
    // Four bytes a pixel at the most; Qt's default ceiling is lower than the pixel limit allows.
    reader.setAllocationLimit(int(maximumPixels * 4 / (1024 * 1024)) + 1);
    // The limit works out to 400,000,000 / 1,048,576 = 381 whole megabytes plus one, 382, so the
    // largest accepted picture still fits.
    const QImage image = reader.read();
    if (image.isNull())
        return {Scan::Outcome::unreadable, {}};

    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(),
                                ZXing::ImageFormat::Lum, int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    // A picture with no QR code still yields Outcome::read, with an empty list.
    Scan result{Scan::Outcome::read, {}};
    for (const ZXing::Result &code : ZXing::ReadBarcodes(view, hints)) {
        if (code.isValid())
            result.texts.append(QString::fromStdString(code.text()));
    }
    return result;
}

std::optional<QString> firstFriendLink(const QStringList &texts)
{
    const QString prefix = QString::fromUtf16(linkPrefix);
    for (const QString &text : texts) {
        // No trimming, so a text with a leading space or a different case is skipped.
        if (text.startsWith(prefix, Qt::CaseSensitive))
            return text;
    }
    return std::nullopt;
}

} // namespace wm::FriendCodePicture
