#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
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

// One reading of the clipboard's content: every format offered, in order, and the bytes of
// those formats the reader asked for.
struct PasteboardContent {
    enum class Outcome {
        Read,     // the content as the clipboard held it
        NoAnswer, // the program holding the clipboard did not hand its content over in time
        Replaced, // the clipboard changed while it was read; the reading was given up
    };
    Outcome outcome = Outcome::Read;
    QStringList formats;
    PasteboardBundle data; // only formats both offered and asked for
};

// Picks, from the formats the content offers, those whose bytes a reader needs. Runs on any
// thread, so it must use nothing but its argument.
using PasteboardFormatPicker = std::function<QStringList(const QStringList &offered)>;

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

    // Reads the current content: its formats and the bytes of those `pick` chooses. Calls `then`
    // once with them, on the thread the clipboard lives on. A clipboard whose content belongs to
    // another program reads it away from that thread and gives up on an owner that does not
    // hand it over in time, so that no other program can hold the caller up; one that can
    // answer at once reads it through formats() and data() and calls `then` before returning.
    // A caller that may end before the answer comes guards its callback itself.
    virtual void readContent(const PasteboardFormatPicker &pick,
                             std::function<void(PasteboardContent)> then)
    {
        then(readAtOnce(pick));
    }

    // The formats the current content offers; empty when the clipboard is empty. On a clipboard
    // that reads from another program these wait for it: the GUI thread uses readContent().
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
    // The content read through formats() and data().
    PasteboardContent readAtOnce(const PasteboardFormatPicker &pick) const
    {
        PasteboardContent content;
        content.formats = formats();
        for (const QString &format : pick(content.formats)) {
            if (content.formats.contains(format))
                content.data.set(format, data(format));
        }
        return content;
    }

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

// readContent() in a coroutine: `co_await PasteboardRead(pasteboard, pick)` gives the content,
// resuming on the clipboard's thread (without suspending when the answer comes at once). A
// clipboard that ends with the reading under way never resumes the coroutine.
class PasteboardRead {
public:
    PasteboardRead(Pasteboard &pasteboard, PasteboardFormatPicker pick)
        : m_pasteboard(pasteboard), m_pick(std::move(pick))
    {}
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> waiting)
    {
        m_pasteboard.readContent(m_pick, [state = m_state, waiting](PasteboardContent content) {
            state->content = std::move(content);
            if (state->suspended)
                waiting.resume();
        });
        if (m_state->content)
            return false;
        m_state->suspended = true;
        return true;
    }
    PasteboardContent await_resume() { return std::move(*m_state->content); }

private:
    struct State {
        std::optional<PasteboardContent> content;
        bool suspended = false;
    };
    Pasteboard &m_pasteboard;
    PasteboardFormatPicker m_pick;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// A content read earlier, seen through the clipboard interface: its formats and bytes as read,
// with the live clipboard's change count, so that whoever looks at it can still tell whether
// the clipboard has changed since. Writes nothing.
class ReadPasteboard : public Pasteboard {
public:
    ReadPasteboard(const Pasteboard &live, PasteboardContent content)
        : m_live(live), m_content(std::move(content))
    {}
    qint64 changeCount() const override { return m_live.changeCount(); }
    QStringList formats() const override { return m_content.formats; }
    QByteArray data(const QString &format) const override { return m_content.data.value(format); }
    bool write(const PasteboardBundle &) override { return false; }

private:
    const Pasteboard &m_live;
    PasteboardContent m_content;
};

} // namespace wm
