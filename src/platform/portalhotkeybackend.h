#pragma once

#include "platform/hotkeybackend.h"

#include <QMap>
#include <QObject>
#include <QVariantMap>

class QDBusMessage;

namespace wm {

// Hot keys through the desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts,
// offered by KDE Plasma among others): every registration is taken and the whole set is bound in
// one portal session with the user's combinations as the preferred triggers; the desktop may
// ask the user to confirm them or assign others in its own settings. A press arrives as the
// portal's Activated signal. Main thread only.
class PortalHotKeyBackend : public QObject, public HotKeyBackend {
    Q_OBJECT
public:
    // The text shown for a hot key in the desktop's settings.
    using Describe = std::function<QString(HotKeyID)>;

    explicit PortalHotKeyBackend(Describe describe = {}, QObject *parent = nullptr);
    ~PortalHotKeyBackend() override;

    // Whether the session's desktop portal offers global shortcuts (asks it, briefly).
    static bool offered();
    // The portal's trigger for a combination ("CTRL+ALT+v"); empty for a key it cannot name.
    static QString trigger(quint32 keyCode, quint32 modifiers);
    // The shortcut id of a hot key in the portal session.
    static QString shortcutId(HotKeyID id);

    bool install(PressHandler handler) override;
    quint64 registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id) override;
    void unregisterHotKey(quint64 reference) override;

private Q_SLOTS:
    // The portal's Activated signal, whole.
    void activated(const QDBusMessage &message);

private:
    struct Binding {
        quint32 keyCode = 0;
        quint32 modifiers = 0;
        HotKeyID id;
    };
    void bindSoon();
    void bind();
    void closeSession();

    Describe m_describe;
    PressHandler m_handler;
    QMap<quint64, Binding> m_bindings;
    quint64 m_nextReference = 1;
    QString m_session;
    // The triggers of the last set bound, by shortcut id.
    QMap<QString, QString> m_bound;
    bool m_bindQueued = false;
};

} // namespace wm
