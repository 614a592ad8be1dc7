/*
 * Adapts LoginItemController to the LoginItemAccess interface by forwarding each getter and action
 * to the controller. It holds the controller by reference without owning it, so the controller
 * must outlive it. The controller's four change signals are merged into the single changed signal,
 * so a screen re-reads every property after any change.
 */
#pragma once

#include "app/loginitemcontroller.h"
#include "app/pairing/loginitemaccess.h"

namespace wm {

// LoginItemAccess (the screens' view of launch at login) over the application's
// LoginItemController. It lives with the controller: the screens' library only knows the
// interface.
class LoginItemControllerAccess : public LoginItemAccess {
public:
    explicit LoginItemControllerAccess(LoginItemController &controller, QObject *parent = nullptr)
        : LoginItemAccess(parent), m_controller(controller)
    {
        for (auto signal :
             {&LoginItemController::statusChanged, &LoginItemController::busyChanged,
              &LoginItemController::errorChanged, &LoginItemController::shouldSuggestChanged})
            connect(&m_controller, signal, this, &LoginItemAccess::changed);
    }

    bool isEnabled() const override { return m_controller.isEnabled(); }
    bool isAwaitingApproval() const override { return m_controller.isAwaitingApproval(); }
    bool busy() const override { return m_controller.busy(); }
    std::optional<QString> error() const override { return m_controller.error(); }
    QString statusText() const override { return m_controller.statusText(); }
    bool shouldSuggest() const override { return m_controller.shouldSuggest(); }
    void refresh() override { m_controller.refresh(); }
    // Goes through the controller's busy check, so a call made while a change is running does
    // nothing.
    void setEnabled(bool on) override { m_controller.setEnabled(on); }
    void openSystemSettings() override { m_controller.openSystemSettings(); }
    void dismissSuggestion() override { m_controller.dismissSuggestion(); }

private:
    LoginItemController &m_controller;
};

} // namespace wm
