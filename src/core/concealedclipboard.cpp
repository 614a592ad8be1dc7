/*
 * Packs text into one bundle under both plain-text formats, with an empty concealed-type marker
 * and the password-manager hint "secret", so a single clipboard write places them together.
 */
#include "core/concealedclipboard.h"

#include "core/clipboardcapture.h"

namespace wm::ConcealedClipboard {

PasteboardBundle textBundle(const QString &text)
{
    PasteboardBundle result;
    const QByteArray bytes = text.toUtf8();
    result.set(QStringLiteral("text/plain;charset=utf-8"), bytes);
    result.set(QStringLiteral("text/plain"), bytes);
    result.set(QStringLiteral("org.nspasteboard.ConcealedType"), QByteArray());
    result.set(ClipboardCapture::passwordManagerHintFormat(), QByteArrayLiteral("secret"));
    return result;
}

} // namespace wm::ConcealedClipboard
