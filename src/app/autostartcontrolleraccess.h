/*
 * Forwards each AutostartAccess call to the application's AutostartController and re-emits the
 * controller's four change signals as one changed signal, so screens re-read every value.
 */
#pragma once

#include "app/autostartcontroller.h"
#include "app/pairing/autostartaccess.h"

namespace wm {

// AutostartAccess (the screens' view of launch at login) over the application's
// AutostartController. It lives with the controller: the screens' library only knows the
// interface.
class AutostartControllerAccess : public AutostartAccess {
public:
    explicit AutostartControllerAccess(AutostartController &controller, QObject *parent = nullptr)
        : AutostartAccess(parent), m_controller(controller)
    {
        // Every controller signal maps to changed; a new controller signal that screens depend on
        // must be added to this list.
        for (auto signal :
             {&AutostartController::statusChanged, &AutostartController::busyChanged,
              &AutostartController::errorChanged, &AutostartController::shouldSuggestChanged})
            connect(&m_controller, signal, this, &AutostartAccess::changed);
    }

    bool isEnabled() const override { return m_controller.isEnabled(); }
    bool isAwaitingApproval() const override { return m_controller.isAwaitingApproval(); }
    bool busy() const override { return m_controller.busy(); }
    // Returns a copy of the controller's optional error.
    std::optional<QString> error() const override { return m_controller.error(); }
    QString statusText() const override { return m_controller.statusText(); }
    bool shouldSuggest() const override { return m_controller.shouldSuggest(); }
    void refresh() override { m_controller.refresh(); }
    void setEnabled(bool on) override { m_controller.setEnabled(on); }
    void openSystemSettings() override { m_controller.openSystemSettings(); }
    void dismissSuggestion() override { m_controller.dismissSuggestion(); }

private:
    // Only a reference is held: the controller must outlive this object and its connections.
    AutostartController &m_controller;
};

} // namespace wm
