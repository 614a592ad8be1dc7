/*
 * Tracks whether the application launches at login and whether to suggest turning that on. It
 * caches the service's status and emits a change signal from each setter. It stores a dismissed
 * flag in preferences once the user dismisses the suggestion or the item is seen enabled, so the
 * suggestion stays away at later starts. setEnabled runs one change at a time: it raises busy and
 * clears the error, then finishChange records any failure, re-reads the status and lowers busy.
 */
#include "app/loginitemcontroller.h"

#include "core/localizedtext.h"
#include "platform/preferences.h"

#include <QPointer>

namespace wm {

LoginItemController::LoginItemController(std::shared_ptr<LoginItemService> service,
                                         std::shared_ptr<Preferences> defaults, QObject *parent)
    : QObject(parent), m_service(std::move(service)), m_defaults(std::move(defaults))
{
    m_status = m_service->status();
    const bool dismissed =
        m_defaults->boolValue(QString::fromLatin1(suggestionDismissedKey)).value_or(false);
    // Suggests only when launch at login is off and the suggestion was never dismissed; a missing
    // preference counts as not dismissed.
    m_shouldSuggest = !isEnabled() && !dismissed;
}

QString LoginItemController::statusText() const
{
    switch (m_status) {
    case LoginItemService::notRegistered:
        return tr8("登录时不自动启动");
    case LoginItemService::enabled:
        return tr8("登录时自动打开 Wrenmantle");
    case LoginItemService::requiresApproval:
        return tr8("等待你在系统设置中允许");
    case LoginItemService::notFound:
        return tr8("系统尚未找到启动项记录，可尝试开启");
    // Any status value not listed above, including unknown ones, falls back to this last text.
    default:
        return tr8("暂时无法确认系统启动设置");
    }
}

void LoginItemController::refresh()
{
    setStatus(m_service->status());
    if (isEnabled()) {
        storeDismissed();
        setShouldSuggest(false);
    }
}

void LoginItemController::dismissSuggestion()
{
    storeDismissed();
    setShouldSuggest(false);
}

void LoginItemController::setEnabled(bool on)
{
    // A second toggle while a change is still under way is dropped, not queued.
    if (m_busy)
        return;
    setBusy(true);
    setError(std::nullopt);
    if (on) {
        // Registering returns its outcome at once, while unregistering below answers through a
        // callback.
        finishChange(m_service->registerItem());
        return;
    }
    // The callback may run after the controller is destroyed; the QPointer turns it into a no-op
    // then.
    const QPointer<LoginItemController> self(this);
    m_service->unregisterItem([self](const std::optional<QString> &failure) {
        if (!self)
            return;
        // A successful unregister also counts as dismissing the suggestion, so it does not come
        // back right after the user turns the feature off.
        if (!failure) {
            self->storeDismissed();
            self->setShouldSuggest(false);
        }
        self->finishChange(failure);
    });
}

void LoginItemController::finishChange(const std::optional<QString> &failure)
{
    if (failure)
        setError(WMLocalizedText("无法更改登录启动：{{0}}", {*failure}).resolved());
    // Refreshes before lowering busy, so a view sees the new status by the time the change ends.
    refresh();
    setBusy(false);
}

void LoginItemController::openSystemSettings()
{
    m_service->openSystemSettings();
}

void LoginItemController::setStatus(int status)
{
    m_status = status;
    Q_EMIT statusChanged();
}

void LoginItemController::setBusy(bool busy)
{
    m_busy = busy;
    Q_EMIT busyChanged();
}

void LoginItemController::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

void LoginItemController::setShouldSuggest(bool suggest)
{
    m_shouldSuggest = suggest;
    Q_EMIT shouldSuggestChanged();
}

void LoginItemController::storeDismissed()
{
    m_defaults->setBool(QString::fromLatin1(suggestionDismissedKey), true);
}

} // namespace wm

#include "moc_loginitemcontroller.cpp"
