/*
 * Turns a caught exception into display text: the message or description carried by one of the
 * application's error types, else what() decoded as UTF-8.
 */
#include "receiver/errordescription.h"

#include "core/clipboardwriteerror.h"
#include "core/tarnerror.h"
#include "receiver/receivererror.h"

namespace wm {

QString describeError(const std::exception &error)
{
    // The casts are tried in this order, and the first type that matches supplies the text.
    if (const auto *tarn = dynamic_cast<const TarnError *>(&error))
        return tarn->message();
    if (const auto *writer = dynamic_cast<const ClipboardWriteError *>(&error))
        return writer->description();
    if (const auto *setup = dynamic_cast<const SetupError *>(&error))
        return setup->description();
    if (const auto *receiver = dynamic_cast<const ReceiverError *>(&error))
        return receiver->description();
    return QString::fromUtf8(error.what());
}

} // namespace wm
