#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace wm {

class SharingIdentityPort;

// The panel shown where sharing would start but no sharing identity exists yet: one button,
// "直接开始", makes one at once. The host owns the busy flag (read and written through
// `Submitting`), decides what follows a creation that left a profile (`onCreated`) and whether
// the panel shows its own failure (`showsErrors`). The panel never changes the model's error.
class GuestWelcomePresenter : public QObject {
    Q_OBJECT
public:
    struct Submitting {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };
    GuestWelcomePresenter(SharingIdentityPort &sharing, Submitting submitting,
                          std::function<void()> onCreated, bool showsErrors,
                          QObject *parent = nullptr);

    // Off while the model is busy or the host's flag is set.
    bool startEnabled() const;
    // The progress indicator in the button: only while the host's flag is set.
    bool showsProgress() const;
    // The last failure, when the panel shows its own.
    std::optional<QString> failureText() const;

    void start();
    // The host's flag changed on its own.
    void hostChanged() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();

private:
    void finished();

    SharingIdentityPort &m_sharing;
    Submitting m_submitting;
    std::function<void()> m_onCreated;
    bool m_showsErrors;
    std::optional<QString> m_failure;
};

} // namespace wm
