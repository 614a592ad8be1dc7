#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace wm::platform {

// An interactive screenshot through the desktop portal (org.freedesktop.portal.Screenshot): the
// desktop lets the user choose the screen, a window or a region, and saves the picture where it
// keeps screenshots.
struct PortalScreenshot {
    enum class Outcome {
        picture,     // `path` is the picture's local file
        cancelled,   // the user cancelled, or the desktop refused
        unavailable, // the desktop offers no screenshot portal; `error` says what is missing
        failed,      // the portal failed, or its answer named no local file; `error` says why
    };
    Outcome outcome = Outcome::failed;
    QString path;
    QString error;

    // Asks the portal; `done` is called once, unless `context` is gone by then.
    static void take(QObject *context, std::function<void(const PortalScreenshot &)> done);
};

} // namespace wm::platform
