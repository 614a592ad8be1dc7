#pragma once

#include "screenshots/screenshotexport.h"

namespace wm {

// The save dialog for a copy of the edited screenshot: a window-modal QFileDialog on the
// editor's window titled "保存截图副本", PNG only, folders may be made, the export file name
// proposed.
ScreenshotSaveDialog screenshotFileDialog();

} // namespace wm
