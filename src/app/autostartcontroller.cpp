/*
 * Tracks the login-item status the service reports, the busy and error states around a change, and
 * whether to keep suggesting the feature. Each private setter stores a value and emits its signal
 * only when the value differs. Enabling finishes at once through finishChange; disabling finishes
 * in the service's callback. Both paths clear the error first and end with refresh and then busy
 * false.
 */
#include "app/autostartcontroller.h"

#include "core/localizedtext.h"
#include "platform/preferences.h"

#include <QPointer>

namespace wm {

AutostartController::AutostartController(std::shared_ptr<AutostartService> service,
                                         std::shared_ptr<Preferences> defaults, QObject *parent)
    : QObject(parent), m_service(std::move(service)), m_defaults(std::move(defaults))
{
    // Assigned directly, not through setStatus, so no signal fires during construction.
    m_status = m_service->status();
    const bool dismissed =
        m_defaults->boolValue(QString::fromLatin1(suggestionDismissedKey)).value_or(false);
    // A missing stored flag counts as not dismissed; for example, a fresh profile with the item
    // not registered starts with the suggestion shown.
    m_shouldSuggest = !isEnabled() && !dismissed;
}

QString AutostartController::statusText() const
{
    switch (m_status) {
    case AutostartService::notRegistered:
        return tr8("登录时不自动启动");
    case AutostartService::enabled:
        return tr8("登录时自动打开 Wrenmantle");
    case AutostartService::requiresApproval:
        return tr8("等待你在系统设置中允许");
    case AutostartService::notFound:
        return tr8("系统尚未找到启动项记录，可尝试开启");
    // Catches every other value, including statuses the service reports outside the four
    // constants.
    default:
        return tr8("暂时无法确认系统启动设置");
    }
}

void AutostartController::refresh()
{
    setStatus(m_service->status());
    // Finding the item enabled stores the dismissal, ending the suggestion for good.
    if (isEnabled()) {
        storeDismissed();
        setShouldSuggest(false);
    }
}

void AutostartController::dismissSuggestion()
{
    storeDismissed();
    setShouldSuggest(false);
}

void AutostartController::setEnabled(bool on)
{
    // A second call while a change is under way is dropped, not queued.
    if (m_busy)
        return;
    setBusy(true);
    setError(std::nullopt);
    if (on) {
        finishChange(m_service->registerItem());
        return;
    }
    // If the controller is destroyed before the service reports back, the callback does nothing.
    const QPointer<AutostartController> self(this);
    m_service->unregisterItem([self](const std::optional<QString> &failure) {
        if (!self)
            return;
        // A successful switch-off also ends the suggestion for good.
        if (!failure) {
            self->storeDismissed();
            self->setShouldSuggest(false);
        }
        self->finishChange(failure);
    });
}

void AutostartController::finishChange(const std::optional<QString> &failure)
{
    // The service's description fills the {{0}} placeholder.
    if (failure)
        setError(LocalizedText("无法更改登录启动：{{0}}", {*failure}).resolved());
    // Refreshed before busy clears, so observers of busyChanged already see the new status.
    refresh();
    setBusy(false);
}

void AutostartController::openSystemSettings()
{
    m_service->openSystemSettings();
}

void AutostartController::setStatus(int status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void AutostartController::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void AutostartController::setError(std::optional<QString> error)
{
    // An equal error, or two empty ones, emits nothing.
    if (error == m_error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

void AutostartController::setShouldSuggest(bool suggest)
{
    if (suggest == m_shouldSuggest)
        return;
    m_shouldSuggest = suggest;
    Q_EMIT shouldSuggestChanged();
}

void AutostartController::storeDismissed()
{
    // Only ever set to true here; nothing in this class clears it.
    m_defaults->setBool(QString::fromLatin1(suggestionDismissedKey), true);
}

} // namespace wm

#include "moc_autostartcontroller.cpp"
