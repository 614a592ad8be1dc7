/*
 * Encodes a string's UTF-8 bytes as a QR code through libqrencode and rasterises it into an RGB
 * image, each module a solid black square of moduleScale pixels on a white background.
 */
#include "ui/pairingqrcode.h"

#include <QPainter>
#include <memory>
#include <qrencode.h>

namespace wm::PairingQRCode {

QImage image(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // Empty text, or text with no UTF-8 bytes, gives a null image rather than a code.
    if (bytes.isEmpty())
        return {};
    // Version 0 lets the library choose the smallest symbol that fits, and the unique_ptr frees
    // the code with QRcode_free on every return path.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()),
                          reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0)
        return {};

    const int width = code->width;
    // The side is the module count times the scale: a 25-module code at scale 5 becomes 125 by 125
    // pixels.
    QImage result(width * moduleScale, width * moduleScale, QImage::Format_RGB32);
    result.fill(Qt::white);
    QPainter painter(&result);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            // Bit 0 of each byte: the module is dark.
            if (code->data[y * width + x] & 1)
                painter.fillRect(x * moduleScale, y * moduleScale, moduleScale, moduleScale,
                                 Qt::black);
        }
    }
    return result;
}

} // namespace wm::PairingQRCode
