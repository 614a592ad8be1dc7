/*
 * Wraps the pairing link in the concealed text bundle and writes it, returning the pasteboard's
 * own result.
 */
#include "app/pairing/pairinglinkclipboard.h"

#include "core/concealedclipboard.h"

namespace wm::PairingLinkClipboard {

PasteboardBundle bundle(const QString &link)
{
    return ConcealedClipboard::textBundle(link);
}

bool write(Pasteboard &pasteboard, const QString &link)
{
    return pasteboard.write(bundle(link));
}

} // namespace wm::PairingLinkClipboard
