#pragma once

#include "platform/hotkeybackend.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QPair>

namespace wm::test {

// Hot keys in memory: records what is registered, refuses combinations listed in `taken`, and
// delivers presses to the installed handler.
class FakeHotKeyBackend : public HotKeyBackend {
public:
    struct Registration {
        quint32 key = 0;
        quint32 modifiers = 0;
        HotKeyID id;
    };

    bool install(PressHandler handler) override
    {
        ++installCalls;
        if (!installs)
            return false;
        m_handler = std::move(handler);
        return true;
    }
    quint64 registerHotKey(quint32 key, quint32 modifiers, HotKeyID id) override
    {
        if (taken.contains({key, modifiers}))
            return 0;
        const quint64 reference = m_next++;
        registered.insert(reference, {key, modifiers, id});
        return reference;
    }
    void unregisterHotKey(quint64 reference) override { registered.remove(reference); }

    // A press as the desktop reports it; false when the handler did not take it (or none).
    bool press(quint32 signature, quint32 id) { return m_handler && m_handler({signature, id}); }
    // The registrations in the order of their ids.
    QList<Registration> registrations() const
    {
        QList<Registration> list = registered.values();
        std::sort(list.begin(), list.end(),
                  [](const Registration &a, const Registration &b) { return a.id.id < b.id.id; });
        return list;
    }

    bool installs = true;
    int installCalls = 0;
    QSet<QPair<quint32, quint32>> taken;
    QMap<quint64, Registration> registered;

private:
    PressHandler m_handler;
    quint64 m_next = 1;
};

} // namespace wm::test
