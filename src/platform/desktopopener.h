#pragma once

#include <QString>

namespace wm {

// Hands a file to the desktop's default application for its type.
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    // False when no application is registered for the file's type or the launch failed.
    virtual bool openWithDefaultApplication(const QString &path) = 0;
};

// Through GIO: the default application of the file's content type (the desktop's mimeapps
// lists), launched with the file.
class GioDesktopOpener : public DesktopOpener {
public:
    bool openWithDefaultApplication(const QString &path) override;
};

} // namespace wm
