#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

namespace wm {

// One clipboard content: its formats (MIME types) in the order they were offered, each with
// its bytes. The Linux clipboard holds exactly one such bundle at a time.
struct PasteboardBundle {
    QList<std::pair<QString, QByteArray>> entries;

    // Replaces the bytes of a format already present (keeping its place), else appends it.
    void set(const QString &format, const QByteArray &data)
    {
        for (auto &entry : entries) {
            if (entry.first == format) {
                entry.second = data;
                return;
            }
        }
        entries.append({format, data});
    }
    bool contains(const QString &format) const
    {
        for (const auto &entry : entries) {
            if (entry.first == format)
                return true;
        }
        return false;
    }
    QByteArray value(const QString &format) const
    {
        for (const auto &entry : entries) {
            if (entry.first == format)
                return entry.second;
        }
        return {};
    }
    QStringList formats() const
    {
        QStringList result;
        for (const auto &entry : entries)
            result.append(entry.first);
        return result;
    }
    bool isEmpty() const { return entries.isEmpty(); }
};

// The system clipboard, narrowed to what the clip code needs. The change count rises on every
// change of the clipboard, our own writes included, so a caller can tell whether the content it
// looked at is still there, and every rise is announced to the observers.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Calls `onChange` after each rise of the change count, on `context`'s thread once its event
    // loop runs again: never from inside write(), so a writer has noted the count of its own
    // write before an observer looks. Ends with `context`.
    void observeChanges(QObject *context, std::function<void()> onChange)
    {
        m_observers.append({QPointer<QObject>(context), std::move(onChange)});
    }

    virtual qint64 changeCount() const = 0;

    // Calls `then` once every change the system made to the clipboard before this call is in
    // the change count, so that content read before the call can be told apart from a later
    // copy: when the count still shows the change the reader started from, the content was
    // that change's. A clipboard that counts each change as it happens calls `then` at once,
    // before returning; one whose notices can trail its content (on X11 the content comes
    // from whoever owns it now, while the notice of a new owner may still wait in the event
    // queue) calls it on `context`'s thread once those notices are counted. Never called when
    // `context` ends first.
    virtual void whenSettled(QObject *context, std::function<void()> then)
    {
        Q_UNUSED(context);
        then();
    }

    // The formats the current content offers; empty when the clipboard is empty.
    virtual QStringList formats() const = 0;
    // The bytes of one format of the current content; empty when it offers none.
    virtual QByteArray data(const QString &format) const = 0;

    // Replaces the whole content with the bundle in one step. Returns false when the system
    // refuses; the previous content then stays.
    virtual bool write(const PasteboardBundle &bundle) = 0;

    // The whole current content. Reads every format's bytes, so prefer formats()/data() when
    // only a few formats matter.
    PasteboardBundle read() const
    {
        PasteboardBundle bundle;
        for (const QString &format : formats())
            bundle.set(format, data(format));
        return bundle;
    }

protected:
    // Implementations call this after every rise of their change count.
    void announceChange()
    {
        m_observers.removeIf([](const Observer &observer) { return observer.context.isNull(); });
        for (const Observer &observer : std::as_const(m_observers))
            QMetaObject::invokeMethod(observer.context.data(), observer.onChange,
                                      Qt::QueuedConnection);
    }

private:
    struct Observer {
        QPointer<QObject> context;
        std::function<void()> onChange;
    };
    QList<Observer> m_observers;
};

} // namespace wm
