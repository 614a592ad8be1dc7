#pragma once

#include "receiver/runcontrol.h"

namespace wm {

// The handle of one relay polling task: stopping the connections cancels it, which also cuts
// short a wait the loop is in.
using RelayPollControl = RunControl;

} // namespace wm
