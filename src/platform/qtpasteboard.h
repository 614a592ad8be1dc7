#pragma once

#include "core/pasteboard.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QClipboard;
struct xcb_connection_t;

namespace wm {

// The system clipboard through QClipboard (its Clipboard mode; the primary selection is left
// alone). Counts QClipboard::dataChanged (on X11 the XFixes selection events) and our own writes
// into the change count, and announces each.
//
// On X11 the content is read from the clipboard's current owner at once, while the XFixes notice
// that a new owner took the clipboard waits in the event queue until the loop runs: a read can
// show a copy the count does not yet include. whenSettled() sends a message to a window of our
// own through the X server; the server delivers it after every notice it sent before, so once it
// arrives, those notices are counted.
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
    quint32 m_lastMarker = 0;
    QList<Waiting> m_waiting;
};

} // namespace wm
