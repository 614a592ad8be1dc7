#pragma once

#include "core/pasteboard.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QClipboard;
struct xcb_connection_t;

namespace wm {

class X11ClipboardReader;

// The system clipboard through QClipboard (its Clipboard mode; the primary selection is left
// alone). Counts QClipboard::dataChanged (on X11 the XFixes selection events) and our own writes
// into the change count, and announces each.
//
// On X11 the content is read from the clipboard's current owner at once, while the XFixes notice
// that a new owner took the clipboard waits in the event queue until the loop runs: a read can
// show a copy the count does not yet include. whenSettled() sends a message to a window of our
// own through the X server; the server delivers it after every notice it sent before, so once it
// arrives, those notices are counted.
//
// Qt reads another program's content on the GUI thread and waits up to 5 s for each answer, so a
// program that holds the clipboard and never answers would stop ours. readContent() therefore
// asks the owner through an X11ClipboardReader (its own connection and thread, with deadlines)
// and hands the content back on the GUI thread; a reading still under way when the clipboard
// changes is given up as Replaced, and an owner that let a reading run out of time is not asked
// again until the clipboard changes. Where there is no X connection of Qt's (Wayland, offscreen)
// or while the content is our own, it reads through QClipboard as before.
class QtPasteboard : public QObject, public Pasteboard, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // The application's clipboard when none is given.
    explicit QtPasteboard(QClipboard *clipboard = nullptr, QObject *parent = nullptr);
    ~QtPasteboard() override;

    qint64 changeCount() const override { return m_changeCount; }
    QStringList formats() const override;
    QByteArray data(const QString &format) const override;
    bool write(const PasteboardBundle &bundle) override;
    void whenSettled(QObject *context, std::function<void()> then) override;
    void readContent(const PasteboardFormatPicker &pick,
                     std::function<void(PasteboardContent)> then) override;

    // Whether the clipboard holds content this program put there. On X11 the server is asked
    // which window owns it: Qt's own record (QClipboard::ownsClipboard) goes on claiming a
    // clipboard whose write the server refused, because another program took it at that moment.
    bool ownsClipboard() const;

private:
    void noteChange();
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    struct Waiting {
        quint32 marker;
        QPointer<QObject> context;
        std::function<void()> then;
    };

    QPointer<QClipboard> m_clipboard;
    qint64 m_changeCount = 0;
    // The X11 round trip of whenSettled(): Qt's own connection (its events arrive in the order
    // the server sent them), a window of ours and the message type sent to it.
    xcb_connection_t *m_connection = nullptr;
    quint32 m_window = 0;
    quint32 m_markerType = 0;
    quint32 m_clipboardAtom = 0;
    quint32 m_lastMarker = 0;
    QList<Waiting> m_waiting;
    // Reads other programs' content (X11 only). Changes are mirrored for its thread, which gives
    // up a reading once the count has moved past the one it started from.
    std::unique_ptr<X11ClipboardReader> m_reader;
    std::shared_ptr<std::atomic<qint64>> m_changesForReader =
        std::make_shared<std::atomic<qint64>>(0);
    // The change whose owner let a reading run out of time: it is not asked again.
    std::optional<qint64> m_silentOwnerAt;
};

} // namespace wm
