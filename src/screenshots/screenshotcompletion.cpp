#include "screenshots/screenshotcompletion.h"

namespace wm {

ScreenshotCompletion classifyScreenshotCompletion(std::int32_t status, bool fileExists,
                                                  bool interactive, bool granted)
{
    if (status == 0 && fileExists)
        return ScreenshotCompletion::image;
    if (!granted)
        return ScreenshotCompletion::accessRequired;
    // The exit status alone tells a cancel: whatever else the helper (or the toolkit under it)
    // prints on standard error does not turn one into a failure. Compared unsigned, so a
    // negative status (a crash) never counts as a cancel.
    const auto unsignedStatus = static_cast<std::uint32_t>(status);
    if (interactive && !fileExists && (unsignedStatus == 0 || unsignedStatus == 1))
        return ScreenshotCompletion::cancelled;
    return ScreenshotCompletion::failed;
}

} // namespace wm
