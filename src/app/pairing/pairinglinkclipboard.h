#pragma once

#include "platform/pasteboard.h"

#include <QString>

namespace wm::PairingLinkClipboard {

// The pairing link as clipboard content: plain text, plus the concealed marker and the
// password-manager hint, because the link carries the pairing key and the relay token.
// Clipboard managers (and our own recording) skip content marked this way.
PasteboardBundle bundle(const QString &link);

// Writes that content; false when the clipboard refuses.
bool write(Pasteboard &pasteboard, const QString &link);

} // namespace wm::PairingLinkClipboard
