#pragma once

#include "preview/clippreviewfileowner.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace wm {

// The state and rules of one preview window, from creation to dismissal, without widgets: the
// files and the shown one, paging without wrap, the busy state of a working copy, markup, the
// keys and the clicks that close it. The window draws it and forwards its events; `changed`
// follows every change of what it shows.
class ClipPreviewWindowModel : public QObject {
    Q_OBJECT
public:
    using EditImage = std::function<void(const QString &image, ClipPreviewFileOwnerRef owner)>;

    struct Parameters {
        QList<QString> paths;              // never empty
        ClipPreviewFileOwnerRef fileOwner; // released at dismissal
        EditImage editImage;               // none: no markup
        std::function<void()> onDismiss;   // called once, at the end of dismissal
        // The editable-image check; ClipImageEditing::canEdit unless a test gives another.
        std::function<bool(const QString &)> canEdit;
    };

    explicit ClipPreviewWindowModel(Parameters parameters, QObject *parent = nullptr);
    ~ClipPreviewWindowModel() override;

    const QList<QString> &paths() const { return m_paths; }
    int currentIndex() const { return m_currentIndex; }
    QString currentPath() const { return m_paths.value(m_currentIndex); }
    QString fileName() const;     // the current file's name: label and window title
    QString positionText() const; // "2 / 5"
    bool navigationShown() const { return m_paths.size() > 1; }
    bool previousEnabled() const { return !m_busy && m_currentIndex > 0; }
    bool nextEnabled() const { return !m_busy && m_currentIndex < m_paths.size() - 1; }
    bool actionsEnabled() const { return !m_busy; } // share, open with, markup
    bool markupShown() const { return m_markupShown; }
    bool isBusy() const { return m_busy; }
    bool isDismissed() const { return m_dismissed; }
    const ClipPreviewFileOwnerRef &fileOwner() const { return m_fileOwner; }

    // Out-of-range indices and a dismissed preview change nothing.
    void showItem(int index);
    void previous() { showItem(std::max(m_currentIndex - 1, 0)); }
    void next() { showItem(std::min(m_currentIndex + 1, int(m_paths.size()) - 1)); }
    void setBusy(bool busy);
    // Hands an editable current image and the file owner to `editImage`, then dismisses.
    void editCurrent();
    // Only the first call acts: releases the file owner and calls onDismiss.
    void dismiss();

    enum class Key { escape, space, left, up, right, down, other };
    struct KeyPress {
        Key key = Key::other;
        bool modifiers = false;   // Shift, Ctrl, Alt or Meta held
        bool textFocused = false; // a text view or field of the window has the focus
        bool menuOpen = false;    // a menu of the application is open
    };
    // True when the key was used (and must not travel further).
    bool handleKey(const KeyPress &press);

    // Where a mouse button went down, as far as dismissal cares.
    enum class ClickTarget {
        preview,          // the preview window or a window it owns
        dialog,           // a dialog, a sheet, a modal window, a file dialog
        mainWindow,       // a window that can become the main window
        applicationPanel, // a floating panel whose identifier starts with "Wrenmantle"
        other,            // menus, pop-ups, other floating windows
    };
    // Dismisses for a click into the main window or one of the application's panels.
    void handleClick(ClickTarget target);

Q_SIGNALS:
    void changed();

private:
    QList<QString> m_paths;
    ClipPreviewFileOwnerRef m_fileOwner;
    EditImage m_editImage;
    std::function<void()> m_onDismiss;
    std::function<bool(const QString &)> m_canEdit;
    int m_currentIndex = 0;
    bool m_markupShown = false;
    bool m_busy = false;
    bool m_dismissed = false;
};

} // namespace wm
