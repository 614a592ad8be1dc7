#pragma once

#include "core/pasteboard.h"

#include <QObject>
#include <QPointer>

class QClipboard;

namespace wm {

// The system clipboard through QClipboard (its Clipboard mode; the primary selection is left
// alone). Counts QClipboard::dataChanged (on X11 the XFixes selection events) and our own writes
// into the change count, and announces each.
class QtPasteboard : public QObject, public Pasteboard {
    Q_OBJECT
public:
    // The application's clipboard when none is given.
    explicit QtPasteboard(QClipboard *clipboard = nullptr, QObject *parent = nullptr);

    qint64 changeCount() const override { return m_changeCount; }
    QStringList formats() const override;
    QByteArray data(const QString &format) const override;
    bool write(const PasteboardBundle &bundle) override;

private:
    void noteChange();

    QPointer<QClipboard> m_clipboard;
    qint64 m_changeCount = 0;
};

} // namespace wm
