#include "screenshots/screenshotcompletion.h"

namespace wm {

ScreenshotCompletion classifyScreenshotCompletion(std::int32_t status, bool fileExists,
                                                  bool interactive, bool granted,
                                                  const QString &errorText)
{
    if (status == 0 && fileExists)
        return ScreenshotCompletion::image;
    if (!granted)
        return ScreenshotCompletion::accessRequired;
    // Compared unsigned, so a negative status never counts as a plain cancel.
    const auto unsignedStatus = static_cast<std::uint32_t>(status);
    if (interactive && !fileExists && (unsignedStatus == 0 || unsignedStatus == 1)) {
        const QString text = errorText.trimmed().toLower();
        if (text.isEmpty() || text == QLatin1String("user canceled") ||
            text == QLatin1String("user cancelled"))
            return ScreenshotCompletion::cancelled;
        return ScreenshotCompletion::failed;
    }
    return ScreenshotCompletion::failed;
}

} // namespace wm
