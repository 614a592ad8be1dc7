#pragma once

#include <cstdint>

namespace wm {

// How a run of the capture helper ended: a picture to open in the editor, a capture the user
// cancelled (say nothing), a missing screen-recording permission, or anything else.
enum class ScreenshotCompletion { image, cancelled, accessRequired, failed };

// Classifies a finished capture. `status` is the helper's exit status, `fileExists` whether its
// output file exists, `interactive` whether the user had to pick a window or region, `granted`
// the permission as refreshed just before. The helper's error output plays no part: an
// interactive run that ends with 0 or 1 and no file was cancelled, whatever it printed.
ScreenshotCompletion classifyScreenshotCompletion(std::int32_t status, bool fileExists,
                                                  bool interactive, bool granted);

} // namespace wm
