#pragma once

#include <QString>

namespace wm::platform {

// "$XDG_DATA_HOME/Wrenmantle" (normally ~/.local/share/Wrenmantle). Creates nothing: each store
// makes its own folder below it on demand.
QString appSupportDirectory();

// "$XDG_CACHE_HOME/Wrenmantle". Creates nothing.
QString cachesDirectory();

// A private per-user temporary folder (mode 0700, owned by this user), created on demand and
// checked on every call: never the shared /tmp itself. Empty when it cannot be made safe.
QString privateTemporaryDirectory();

}  // namespace wm::platform
