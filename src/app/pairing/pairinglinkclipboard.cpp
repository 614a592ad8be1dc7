#include "app/pairing/pairinglinkclipboard.h"

#include "core/clipboardcapture.h"

namespace wm::PairingLinkClipboard {

PasteboardBundle bundle(const QString &link)
{
    PasteboardBundle result;
    const QByteArray text = link.toUtf8();
    result.set(QStringLiteral("text/plain;charset=utf-8"), text);
    result.set(QStringLiteral("text/plain"), text);
    result.set(QStringLiteral("org.nspasteboard.ConcealedType"), QByteArray());
    result.set(ClipboardCapture::passwordManagerHintFormat(), QByteArrayLiteral("secret"));
    return result;
}

bool write(Pasteboard &pasteboard, const QString &link)
{
    return pasteboard.write(bundle(link));
}

} // namespace wm::PairingLinkClipboard
