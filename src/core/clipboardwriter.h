#pragma once

#include "core/clipboardpayload.h"
#include "core/clipboardwriteerror.h"
#include "core/pasteboard.h"
#include "core/receivedclip.h"

#include <QString>

namespace wm {

// A picture's bytes (any format Qt reads) encoded as PNG, with the picture's stored orientation
// applied when asked; empty when they are no picture or cannot be encoded. Most applications
// paste PNG.
QByteArray pngRendering(const QByteArray &data, bool applyOrientation = false);

// Stores clips under "<base>/Received/<ID>/" (the whole payload in "payload.json", every image
// or file item also as "<index>/<name>"), puts them on the clipboard and makes their history
// rows. Keeps no state.
class ClipboardWriter {
public:
    ClipboardWriter() = delete;

    // The name, unchanged, when it can be used as one file name; throws
    // ClipboardWriteError::unsafeFilename otherwise.
    static QString safeFilename(const QString &name);

    // Validates and stores the payload below `directory` (the application folder in
    // production), builds the clipboard content of every item and, when asked, replaces the
    // clipboard with it in one step. Throws the validation's AppError, a ClipboardWriteError,
    // or the file system's failure as a AppError. A refused clipboard write leaves the
    // previous clipboard content in place; the stored clip is complete by then.
    static ReceivedClip write(const ClipboardPayload &payload, Pasteboard &pasteboard,
                              const QString &directory, bool writeToPasteboard = true);

    // A stored clip: its history row and, when it was asked for, the clipboard content made
    // from it (empty otherwise).
    struct Stored {
        ReceivedClip row;
        PasteboardBundle clipboardContent;
    };
    // The first half of write(): validates and stores the payload and prepares its clipboard
    // content when asked, without touching the clipboard. Throws as write() does.
    static Stored store(const ClipboardPayload &payload, const QString &directory,
                        bool prepareClipboardContent);

    // Reads a row's stored payload back and puts it on the clipboard. The row is not changed.
    static void copyToPasteboard(const ReceivedClip &clip, Pasteboard &pasteboard,
                                 const QString &directory);

    // "<directory>/Received/<ID>".
    static QString clipFolder(const QString &directory, const QUuid &id);
};

} // namespace wm
