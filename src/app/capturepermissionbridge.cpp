/*
 * Forwards the shell's screen-recording permission calls to a controller held by reference, and
 * mirrors the guide flag in both directions. The constructor first copies the controller's flag,
 * then each side's change signal pushes its value to the other. refresh, pendingAction and
 * clearPendingCapture pass straight through.
 */
#include "app/capturepermissionbridge.h"

#include "screenshots/screencapturepermissioncontroller.h"

namespace wm {

CapturePermissionBridge::CapturePermissionBridge(ScreenCapturePermissionController &controller,
                                                 QObject *parent)
    : ScreenCapturePermissionService(parent), m_controller(controller)
{
    setShowGuide(m_controller.showGuide());
    connect(&m_controller, &ScreenCapturePermissionController::showGuideChanged, this, [this] {
        // Comparing before setting stops the two connections from bouncing one change back and
        // forth without end.
        if (showGuide() != m_controller.showGuide())
            setShowGuide(m_controller.showGuide());
    });
    connect(this, &ScreenCapturePermissionService::showGuideChanged, this, [this] {
        if (showGuide() != m_controller.showGuide())
            m_controller.setShowGuide(showGuide());
    });
}

void CapturePermissionBridge::refresh()
{
    m_controller.refresh();
}

std::optional<DesktopAction> CapturePermissionBridge::pendingAction() const
{
    return m_controller.pendingAction();
}

void CapturePermissionBridge::clearPendingCapture()
{
    m_controller.clearPendingCapture();
}

} // namespace wm

#include "moc_capturepermissionbridge.cpp"
