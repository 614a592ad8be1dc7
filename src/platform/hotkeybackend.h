#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

namespace wm {

// System-wide hot keys: a key code of the US layout with a modifier mask (control 4096, option
// 2048, shift 512, cmd 256) registered under a signature and an id. A registration can be
// refused (another program holds the combination, or the desktop offers no hot keys); a press
// of a registered combination reaches the installed handler with the signature and id it was
// registered under. Main thread only.
class HotKeyBackend {
public:
    struct HotKeyID {
        quint32 signature = 0;
        quint32 id = 0;
    };
    // Answers true when the press was the application's own and is used up.
    using PressHandler = std::function<bool(HotKeyID)>;

    virtual ~HotKeyBackend() = default;

    // Installs the press handler; false when none could be installed (a later call tries again).
    virtual bool install(PressHandler handler) = 0;
    // A reference for a later unregistration, or 0 when the registration was refused.
    virtual quint64 registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id) = 0;
    virtual void unregisterHotKey(quint64 reference) = 0;
    // False where the desktop gives programs no hot keys at all (every registration is refused).
    virtual bool offersHotKeys() const { return true; }

    // The backend of the running desktop: key grabs on X11; in a Wayland session the desktop
    // portal's global shortcuts where it offers them, elsewhere one that refuses every
    // registration. `describe` names a hot key in the desktop's settings.
    static std::unique_ptr<HotKeyBackend>
    forCurrentPlatform(std::function<QString(HotKeyID)> describe = {});
};

// Where the desktop has no global hot keys: installs, and refuses every registration.
class RefusingHotKeyBackend : public HotKeyBackend {
public:
    bool install(PressHandler) override { return true; }
    quint64 registerHotKey(quint32, quint32, HotKeyID) override { return 0; }
    void unregisterHotKey(quint64) override {}
    bool offersHotKeys() const override { return false; }
};

} // namespace wm
