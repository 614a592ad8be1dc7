#pragma once

#include "core/pasteboard.h"

#include <QString>

namespace wm::ConcealedClipboard {

// Text that must not be kept by clipboard managers (a pairing link carries the pairing key and
// the relay token): plain text plus the concealed marker and the password-manager hint
// "secret". Clipboard history tools, and our own recording, skip content marked this way.
PasteboardBundle textBundle(const QString &text);

} // namespace wm::ConcealedClipboard
