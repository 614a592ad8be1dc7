#pragma once

#include "core/receivedclip.h"

#include <QString>

namespace wm {

// The text of a history entry for display. Its stored payload is read only from
// "<storage>/Received/<ID>/payload.json" and only when the entry's payloadURL names exactly that
// file; the file is read without following a final symbolic link and within the packet size
// limit, and must decode as a valid payload with the entry's id. The first item's data as UTF-8
// text is returned; in every other case the entry's subtitle. Blocking: run it off the GUI
// thread.
QString storedText(const ReceivedClip &clip, const QString &storageDirectory);

} // namespace wm
