#pragma once

#include "app/appneighbours.h"

#include <functional>

// Stand-ins for the areas the application does not have yet. Each does what it can without
// the real thing (the "open the application" action still opens the main window) and otherwise
// tells the user, through `notice`, that the feature is not available yet.
namespace wm {

using NoticeSink = std::function<void(const QString &sentence)>;

class UnavailableCapturePermission : public ScreenCapturePermissionService {
    Q_OBJECT
public:
    using ScreenCapturePermissionService::ScreenCapturePermissionService;
    void refresh() override {}
    std::optional<DesktopAction> pendingAction() const override { return std::nullopt; }
    void clearPendingCapture() override {}
};

// The first-run guide until the real one exists: a short welcome with a finish button.
QWidget *makePlaceholderSetupGuide(std::function<void()> onFinish, QWidget *parent);

} // namespace wm
