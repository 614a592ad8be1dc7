#pragma once

#include <QObject>
#include <QString>

namespace wm {

// What the first-run guide needs of the screen-recording permission and of a capture held back
// until it is granted. `changed` is emitted after any value changed.
class ScreenCapturePermission : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ScreenCapturePermission() override = default;

    // Screen recording allowed at the last refresh.
    virtual bool granted() const = 0;
    // One line describing the permission state.
    virtual QString statusText() const = 0;
    // A capture is held back until the permission is granted.
    virtual bool hasPendingCapture() const = 0;

    // Re-reads the permission and the held-back capture, dropping one that has expired.
    virtual void refresh() = 0;
    // Asks the system for access (once) and refreshes.
    virtual void requestAccess() = 0;
    virtual void openSystemSettings() = 0;
    // Whether there is a settings page for the permission to open at all.
    virtual bool hasSystemSettings() const { return true; }
    // When granted and a capture is pending: forgets it, closes the guide request and runs it.
    virtual void resumePendingCapture() = 0;
    // Gives up a held-back capture.
    virtual void clearPendingCapture() = 0;

Q_SIGNALS:
    void changed();
};

} // namespace wm
