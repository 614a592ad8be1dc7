#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace wm {

// Launch at login as the first-run guide and the background-run banner see it. `changed` is
// emitted after any value changed. AutostartControllerAccess serves it from the application's
// login-item controller.
class AutostartAccess : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AutostartAccess() override = default;

    virtual bool isEnabled() const = 0;
    virtual bool isAwaitingApproval() const = 0;
    virtual bool busy() const = 0;
    virtual std::optional<QString> error() const = 0;
    virtual QString statusText() const = 0;
    virtual bool shouldSuggest() const = 0;

    virtual void refresh() = 0;
    // Ignored while a change runs; failures end in error().
    virtual void setEnabled(bool on) = 0;
    virtual void openSystemSettings() = 0;
    virtual void dismissSuggestion() = 0;

Q_SIGNALS:
    void changed();
};

} // namespace wm
