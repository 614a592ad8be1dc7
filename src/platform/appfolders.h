#pragma once

#include <QString>

namespace wm::platform {

// "$XDG_DATA_HOME/Wrenmantle" (normally ~/.local/share/Wrenmantle). Creates nothing: each store
// makes its own folder below it on demand.
QString appSupportDirectory();

// Makes the application folder (and missing parents) private: mode 0700 whatever the umask,
// also when it already exists with a wider mode. False when it cannot be made. Everything
// written into it is private too: folders through fileio::makeFolder (0700 by default), files
// through fileio::writeAtomically (0600 by default).
bool makeAppSupportDirectory();

// "$XDG_CACHE_HOME/Wrenmantle". Creates nothing.
QString cachesDirectory();

// A private per-user temporary folder (mode 0700, owned by this user), created on demand and
// checked on every call: never the shared /tmp itself. "$XDG_RUNTIME_DIR/wrenmantle" when that
// folder is usable (ours, not open to others), else "wrenmantle-<uid>" in the temporary folder
// ($TMPDIR or /tmp). A folder with a wider mode gets 0700; a symbolic link, a file or a folder
// owned by someone else in its place is refused. Empty when it cannot be made safe.
QString privateTemporaryDirectory();

// "$XDG_CACHE_HOME/Wrenmantle/tmp": a private working folder on disk (mode 0700, owned by this
// user, checked like the one above) for large working copies that must not fill the small
// RAM disk behind $XDG_RUNTIME_DIR. Created on demand; empty when it cannot be made safe.
QString privateCacheTemporaryDirectory();

} // namespace wm::platform
