#pragma once

namespace wm::crypto {

// Call first thing in main(), before any other OpenSSL use. Keeps OpenSSL's process-wide state
// until the process is gone: by default OpenSSL frees it in an exit handler, while a thread-pool
// thread that used OpenSSL may still be running its own OpenSSL clean-up (Qt counts a thread as
// finished before its thread-local destructors have run), which then reads freed memory.
void keepStateUntilProcessEnd();

} // namespace wm::crypto
