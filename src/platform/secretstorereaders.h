#pragma once

class QThreadPool;

namespace wm {

// The pool that start-up reads of the secret store run on, so that an unlock prompt never holds
// the main thread. Two threads; never destroyed, so that a read still waiting for the prompt
// does not hold up the end of the process.
QThreadPool &secretStoreReaders();

} // namespace wm
