#pragma once

#include <QImage>
#include <QString>

namespace wm::PairingQRCode {

// Every module becomes a square of this many pixels.
inline constexpr int moduleScale = 5;

// The QR code of a text's UTF-8 bytes at error-correction level M, black modules on white, one
// square of `moduleScale` pixels per module and no quiet zone (the sheet draws a white margin
// around it). A null image when the text cannot be encoded.
QImage image(const QString &text);

} // namespace wm::PairingQRCode
