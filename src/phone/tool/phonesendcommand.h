#pragma once

#include "core/clipboardpayload.h"
#include "phone/tool/phonetooloptions.h"

#include <QCoroTask>

namespace wm::phonetool {

// The clip of --text and --file: one text item, then one item per file (images as images).
// Throws AppError for a file that cannot be read or is over the clip limit.
ClipboardPayload buildPayload(const PhoneToolOptions &options);

// Seals the clip and delivers it: through the delivery coordinator (local network and relay),
// to --host/--port instead of a browsed service, only locally (--local-only) or only through
// the relay (--relay-only). Prints {"id", "route", "via", "deliveredToMac"}; throws on failure.
QCoro::Task<> runSend(PhoneToolOptions options);

} // namespace wm::phonetool
