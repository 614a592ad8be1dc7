#pragma once

#include "app/appneighbours.h"

namespace wm {

class ScreenCapturePermissionController;

// The shell's door onto the screen-recording permission controller: refresh, the held-back
// capture and the guide request, kept in step both ways.
class CapturePermissionBridge : public ScreenCapturePermissionService {
    Q_OBJECT
public:
    explicit CapturePermissionBridge(ScreenCapturePermissionController &controller,
                                     QObject *parent = nullptr);

    void refresh() override;
    std::optional<DesktopAction> pendingAction() const override;
    void clearPendingCapture() override;

private:
    ScreenCapturePermissionController &m_controller;
};

} // namespace wm
