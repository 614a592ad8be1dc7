#pragma once

#include "core/clipboardpayload.h"
#include "core/jsonfast.h"

namespace wm {

// Reads a payload object straight from the bytes (see json::fast::direct): true with `payload`
// filled when the object is a payload exactly as expected, false for anything else, which the
// caller then reads with ClipboardPayload's own reader for the verdict. The values are not
// validated here, as with fromJson.
bool readPayloadDirect(json::fast::direct::Object object, ClipboardPayload &payload);

} // namespace wm
