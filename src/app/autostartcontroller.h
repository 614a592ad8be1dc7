#pragma once

#include "app/autostartservice.h"

#include <QObject>
#include <memory>
#include <optional>

namespace wm {

class Preferences;

// Whether the application opens by itself at login, switching that on and off, and whether the
// application should still suggest it. The suggestion ends for good (a stored flag) once the
// item is found enabled, the user dismisses it, or switching it off succeeds.
class AutostartController : public QObject {
    Q_OBJECT
public:
    static constexpr char suggestionDismissedKey[] = "wrenmantle.loginItem.suggestionDismissed";

    AutostartController(std::shared_ptr<AutostartService> service,
                        std::shared_ptr<Preferences> defaults, QObject *parent = nullptr);

    int status() const { return m_status; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }
    bool shouldSuggest() const { return m_shouldSuggest; }

    bool isEnabled() const { return m_status == AutostartService::enabled; }
    bool isAwaitingApproval() const { return m_status == AutostartService::requiresApproval; }
    QString statusText() const;

    void refresh();
    void dismissSuggestion();
    // Ignored while a change is under way. Enabling finishes at once; disabling when the
    // service reports back.
    void setEnabled(bool on);
    void openSystemSettings();

Q_SIGNALS:
    void statusChanged();
    void busyChanged();
    void errorChanged();
    void shouldSuggestChanged();

private:
    void setStatus(int status);
    void setBusy(bool busy);
    void setError(std::optional<QString> error);
    void setShouldSuggest(bool suggest);
    void storeDismissed();
    void finishChange(const std::optional<QString> &failure);

    std::shared_ptr<AutostartService> m_service;
    std::shared_ptr<Preferences> m_defaults;
    int m_status = AutostartService::notRegistered;
    bool m_busy = false;
    std::optional<QString> m_error;
    bool m_shouldSuggest = false;
};

} // namespace wm
