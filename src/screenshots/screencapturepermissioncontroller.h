#pragma once

#include "desktop/desktopaction.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace wm {

class Preferences;

// Whether screen captures are allowed, one sentence about it, and a capture the user started
// without the permission (held back for at most ten minutes, also across a restart, so it can
// run once the permission is granted). Main thread only.
class ScreenCapturePermissionController : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    using Check = std::function<bool()>;

    static constexpr double pendingCaptureLifetime = 600; // seconds, inclusive
    static QString pendingCaptureKey() { return QStringLiteral("wrenmantle.pendingCapture.v1"); }
    static QString requestedKey()
    {
        return QStringLiteral("wrenmantle.screenPermissionRequested.v1");
    }
    static bool isCaptureAction(DesktopAction action);

    // On X11 every program may read the screen: the check always allows, asking does nothing.
    static bool x11Preflight() { return true; }
    static bool x11Request() { return true; }

    // Ends by refreshing, so a new controller shows the current state at once.
    ScreenCapturePermissionController(std::shared_ptr<Preferences> preferences, Clock now,
                                      Check preflight, Check request, QObject *parent = nullptr);

    bool granted() const { return m_granted; }
    const QString &statusText() const { return m_statusText; }
    std::optional<DesktopAction> pendingAction() const { return m_pendingAction; }
    bool showGuide() const { return m_showGuide; }
    void setShowGuide(bool show);

    // Runs a held-back capture again; set once by the desktop tools.
    std::function<void(DesktopAction)> resumeCapture;

    void refresh();
    void setPendingCapture(DesktopAction action);
    void clearPendingCapture();
    void requestAccess();
    void resumePendingCapture();
    // The screen-recording settings page; the X11 desktop has none, so this does nothing.
    void openSystemSettings() {}

Q_SIGNALS:
    void grantedChanged();
    void statusTextChanged();
    void pendingActionChanged();
    void showGuideChanged();

private:
    std::optional<DesktopAction> loadPendingCapture();
    void setGranted(bool granted);
    void setStatusText(const QString &text);
    void setPendingAction(std::optional<DesktopAction> action);

    std::shared_ptr<Preferences> m_preferences;
    Clock m_now;
    Check m_preflight;
    Check m_request;
    bool m_granted = false;
    QString m_statusText;
    std::optional<DesktopAction> m_pendingAction;
    bool m_showGuide = false;
};

} // namespace wm
