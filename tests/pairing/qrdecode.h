/*
 * Decodes the QR code in a rendered image for tests. The image is copied onto a white canvas with
 * a margin, converted to 8-bit grayscale and handed to ZXing, which is restricted to the QR
 * format. The decoded text and error-correction level come back together, or nothing if ZXing
 * finds no valid code.
 */
#pragma once

#include <QImage>
#include <QPainter>
#include <QString>
// Defined before the ZXing header so result text comes back as UTF-8, which QString::fromStdString
// expects.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <optional>

namespace wm::test {

struct DecodedCode {
    QString text;
    QString ecLevel;
};

// Reads the one QR code in an image with ZXing, after surrounding it with a white quiet zone.
inline std::optional<DecodedCode> decodeQR(const QImage &source, int quietZone = 40)
{
    // The image gets quietZone pixels of white on every side; a quietZone of 0 just copies the
    // image.
    QImage padded(source.width() + 2 * quietZone, source.height() + 2 * quietZone,
                  QImage::Format_RGB32);
    padded.fill(Qt::white);
    {
        QPainter painter(&padded);
        painter.drawImage(quietZone, quietZone, source);
    }
    const QImage gray = padded.convertToFormat(QImage::Format_Grayscale8);
    // The row stride is passed as bytesPerLine because Qt aligns rows to 4 bytes, so a row can be
    // longer than the width.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(),
                                ZXing::ImageFormat::Lum, int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    return DecodedCode{QString::fromStdString(result.text()),
                       QString::fromStdString(result.ecLevel())};
}

} // namespace wm::test
