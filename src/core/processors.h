#pragma once

namespace wm {

// How many processors the calling thread may run on (at least 1).
int usableProcessors();

} // namespace wm
