/*
 * Puts the receiver in the system tray when one exists: an icon whose symbol follows the
 * presenter, a context menu rebuilt from the presenter each time it opens, and a popup window
 * toggled by a plain click on the icon. The popup is created on the first toggle and watched for
 * hiding, so a click arriving just after it closed does not reopen it. Without a tray, m_tray
 * stays null, so no icon is set and showMessage returns false.
 */
#include "app/menubarextra.h"

#include "app/receivermenupresenter.h"
#include "app/receivermenuwindow.h"
#include "app/symbolicon.h"
#include "settings/brandpalette.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

namespace wm {

MenuBarExtra::MenuBarExtra(ReceiverMenuPresenter &presenter, DesktopToolsService &desktop,
                           std::shared_ptr<Preferences> preferences, QObject *parent)
    : QObject(parent), m_presenter(presenter), m_desktop(desktop),
      m_preferences(std::move(preferences))
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray = new QSystemTrayIcon(this);
    m_tray->setToolTip(QStringLiteral("Wrenmantle"));
    // Held by the unique_ptr rather than a parent, because a widget cannot take this QObject as
    // its parent.
    m_contextMenu = std::make_unique<QMenu>();
    connect(m_contextMenu.get(), &QMenu::aboutToShow, this, [this] {
        // Cleared and refilled on every opening, so the entries match the presenter's state at
        // that moment.
        m_contextMenu->clear();
        ReceiverMenuWindow::fill(*m_contextMenu, m_presenter);
    });
    m_tray->setContextMenu(m_contextMenu.get());
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a plain activation toggles the popup; other activation reasons do nothing
                // here.
                if (reason == QSystemTrayIcon::Trigger)
                    toggleWindow();
            });
    connect(&m_presenter, &ReceiverMenuPresenter::changed, this, &MenuBarExtra::refreshIcon);
    refreshIcon();
    m_tray->show();
}

MenuBarExtra::~MenuBarExtra() = default;

void MenuBarExtra::refreshIcon()
{
    if (!m_tray)
        return;
    // The tile always uses the light, crystal palette's accent, whatever scheme is current.
    const BrandPalette palette(ColorScheme::light, AppVisualTheme::crystal);
    m_tray->setIcon(SymbolIcon::tile(m_presenter.iconSymbol(), palette.accent()));
}

bool MenuBarExtra::eventFilter(QObject *watched, QEvent *event)
{
    // Records every hide, whatever caused it, for toggleWindow's 300 ms guard.
    if (watched == m_window.get() && event->type() == QEvent::Hide)
        m_sinceHidden.start();
    return QObject::eventFilter(watched, event);
}

ReceiverMenuWindow &MenuBarExtra::ensureWindow()
{
    if (!m_window) {
        // Created lazily on first use, and filtered here so that its hides are timed.
        m_window = std::make_unique<ReceiverMenuWindow>(m_presenter, m_desktop, m_preferences);
        m_window->installEventFilter(this);
    }
    return *m_window;
}

void MenuBarExtra::toggleWindow()
{
    if (m_window && m_window->isVisible()) {
        m_window->hide();
        return;
    }
    // A trigger within 300 ms of a hide is ignored, so a click that already closed the popup does
    // not open it again.
    if (m_sinceHidden.isValid() && m_sinceHidden.elapsed() < 300)
        return;
    const QPoint pointer = QCursor::pos();
    QScreen *screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all, the empty rectangle is invalid and windowPosition skips clamping.
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QRect icon = m_tray ? m_tray->geometry() : QRect();
    ReceiverMenuWindow &window = ensureWindow();
    window.move(windowPosition(icon, window.size(), available, pointer));
    window.show();
    window.activateWindow();
}

void MenuBarExtra::dismiss()
{
    if (m_window)
        m_window->hide();
}

bool MenuBarExtra::showMessage(const QString &text)
{
    if (!m_tray)
        return false;
    m_tray->showMessage(QStringLiteral("Wrenmantle"), text, QSystemTrayIcon::NoIcon, 4000);
    return true;
}

QPoint MenuBarExtra::windowPosition(const QRect &icon, const QSize &window, const QRect &available,
                                    const QPoint &pointer)
{
    QPoint position;
    if (icon.isValid() && !icon.isEmpty()) {
        // An icon in the upper half puts the popup 6 px below it; one in the lower half puts it 6
        // px above.
        const bool upperHalf = icon.center().y() < available.center().y();
        position.setX(icon.center().x() - window.width() / 2);
        position.setY(upperHalf ? icon.bottom() + 6 : icon.top() - window.height() - 6);
    } else {
        position = pointer - QPoint(window.width() / 2, 0);
    }
    if (available.isValid()) {
        // The max keeps the upper bound at or above the lower one when the window is wider than
        // the area. For example, with available x 0..1919 and width 400, the bound is 1520, so an
        // icon centred at x 1900 gives x 1700, which is clamped to 1520.
        position.setX(
            std::clamp(position.x(), available.left(),
                       std::max(available.left(), available.right() + 1 - window.width())));
        position.setY(
            std::clamp(position.y(), available.top(),
                       std::max(available.top(), available.bottom() + 1 - window.height())));
    }
    return position;
}

} // namespace wm

#include "moc_menubarextra.cpp"
