#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace wm {

class DesktopToolsService;
class Preferences;
class ReceiverMenuPresenter;
class ReceiverMenuWindow;

// The tray icon and its window. A click on the icon opens (or closes) the window beside it;
// the icon's context menu is the quick menu. Where the desktop has no tray nothing is shown
// and the application goes on with its main window alone.
class MenuBarExtra : public QObject {
    Q_OBJECT
public:
    MenuBarExtra(ReceiverMenuPresenter &presenter, DesktopToolsService &desktop,
                 std::shared_ptr<Preferences> preferences, QObject *parent = nullptr);
    ~MenuBarExtra() override;

    bool hasTray() const { return m_tray != nullptr; }
    void toggleWindow();
    void dismiss();
    // Shows a short notice as a tray message; false when there is no tray.
    bool showMessage(const QString &text);

    // Where the window goes: below an icon in the upper half of the screen, above one in the
    // lower half, kept inside the available area; at the pointer when the icon's place is
    // unknown.
    static QPoint windowPosition(const QRect &icon, const QSize &window, const QRect &available,
                                 const QPoint &pointer);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshIcon();
    // The window is made the first time it opens: most sessions never open it, and without a
    // tray it cannot open at all.
    ReceiverMenuWindow &ensureWindow();

    ReceiverMenuPresenter &m_presenter;
    DesktopToolsService &m_desktop;
    std::shared_ptr<Preferences> m_preferences;
    std::unique_ptr<ReceiverMenuWindow> m_window;
    std::unique_ptr<QMenu> m_contextMenu;
    QSystemTrayIcon *m_tray = nullptr;
    // A click on the tray icon while the window is open first closes the window (a click
    // outside a popup); that click must not open it again.
    QElapsedTimer m_sinceHidden;
};

} // namespace wm
