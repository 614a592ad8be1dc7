#pragma once

#include <QAccessible>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QProcess>

namespace wm::test {

// Records what the widgets tell assistive tools while it lives (focus moves, state changes):
// Qt hands every accessibility event to it instead of to the bridge.
class AccessibleEventSpy {
public:
    struct Event {
        QPointer<QObject> object;
        QAccessible::Event type;
        int child;
        QAccessible::State changed; // for state changes: which states changed
        QString name;               // the name of what the event is about, read at once
    };

    // Whether Qt sends accessibility events at all: only with a bridge to the session's
    // accessibility bus (the xcb platform with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, in a test
    // session), which turns on once that bus runs. Asks the session bus to start it and waits.
    static bool bridgeActive()
    {
        if (QAccessible::isActive())
            return true;
        if (QGuiApplication::platformName() != QLatin1String("xcb") ||
            !qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
            return false;
        QProcess start;
        start.setStandardOutputFile(QProcess::nullDevice());
        start.setStandardErrorFile(QProcess::nullDevice());
        start.start(QStringLiteral("gdbus"),
                    {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                     QStringLiteral("org.a11y.Bus"), QStringLiteral("--object-path"),
                     QStringLiteral("/org/a11y/bus"), QStringLiteral("--method"),
                     QStringLiteral("org.a11y.Bus.GetAddress")});
        start.waitForFinished(10'000);
        const QDeadlineTimer deadline(10'000);
        while (!QAccessible::isActive() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return QAccessible::isActive();
    }

    AccessibleEventSpy()
    {
        s_events.clear();
        m_previous = QAccessible::installUpdateHandler(&record);
    }
    ~AccessibleEventSpy()
    {
        QAccessible::installUpdateHandler(m_previous);
        s_events.clear();
    }
    AccessibleEventSpy(const AccessibleEventSpy &) = delete;
    AccessibleEventSpy &operator=(const AccessibleEventSpy &) = delete;

    // The events of one type (and, when given, about one object), oldest first.
    QList<Event> of(QAccessible::Event type, const QObject *object = nullptr) const
    {
        QList<Event> found;
        for (const Event &event : std::as_const(s_events)) {
            if (event.type == type && (!object || event.object == object))
                found.append(event);
        }
        return found;
    }
    void clear() { s_events.clear(); }

private:
    static void record(QAccessibleEvent *event)
    {
        Event seen{event->object(), event->type(), event->child(), {}, {}};
        if (event->type() == QAccessible::StateChanged)
            seen.changed = static_cast<QAccessibleStateChangeEvent *>(event)->changedStates();
        if (QAccessibleInterface *about = event->accessibleInterface())
            seen.name = about->text(QAccessible::Name);
        s_events.append(seen);
    }

    static inline QList<Event> s_events;
    QAccessible::UpdateHandler m_previous = nullptr;
};

} // namespace wm::test
