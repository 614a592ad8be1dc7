#pragma once

#include <QString>
#include <functional>
#include <optional>

class QObject;
class QWindow;

namespace wm::platform {

// The desktop's own save dialog through the desktop portal (org.freedesktop.portal.FileChooser),
// where the session's portal offers one: it asks before replacing a file itself.
struct PortalFileChooser {
    // Whether the session's portal offers the file chooser (asked once, briefly).
    static bool offered();
    // Asks where to save, proposing `currentName` (in `currentFolder` when given), over `window`
    // (may be null); `chosen` gets the local path, or none when the user cancelled or the portal
    // failed. Called once, unless `context` is gone by then.
    static void save(QObject *context, QWindow *window, const QString &title, const QString &currentName,
                     const QString &currentFolder,
                     std::function<void(std::optional<QString>)> chosen);
};

} // namespace wm::platform
