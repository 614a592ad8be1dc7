/*
 * Builds the tray popup: a scroll area holding the desktop service's shelf view, a divider and a
 * bottom bar with history, float and more buttons. Button clicks go to the presenter. The more
 * button's menu is refilled from the presenter's entries each time it is about to show, and again
 * when the presenter reports a change while it is open. Icons are tinted from the current colour
 * scheme and drawn again whenever the palette changes.
 */
#include "app/receivermenuwindow.h"

#include "app/appneighbours.h"
#include "app/receivermenupresenter.h"
#include "app/symbolicon.h"
#include "core/localizedtext.h"
#include "ui/pagescroll.h"
#include "ui/resolvedappearance.h"
#include "ui/viewenvironment.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace wm {

ReceiverMenuWindow::ReceiverMenuWindow(ReceiverMenuPresenter &presenter,
                                       DesktopToolsService &desktop,
                                       std::shared_ptr<Preferences> preferences, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), m_presenter(presenter)
{
    setObjectName(QStringLiteral("ReceiverMenuWindow"));
    // Named as the tray icon that opens it: screen readers list it among the windows while open.
    setWindowTitle(QStringLiteral("Wrenmantle"));
    setFixedSize(fixedSize);
    setAutoFillBackground(true);
    // Parented to the window, so Qt deletes it with the window.
    new ResolvedAppearance(this, std::move(preferences));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    PageScroll::install(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Only vertical scrolling; widgetResizable keeps the stack as wide as the viewport.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    // Shelf, divider and bar scroll together: a tall shelf pushes the bar down.
    auto *stack = new QWidget(scroll);
    auto *rows = new QVBoxLayout(stack);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The shelf gets the presenter's shelf actions, so its open, capture and close buttons dismiss
    // this window first.
    rows->addWidget(desktop.makeShelfView(presenter.shelfActions(), stack));
    auto *divider = new QFrame(stack);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    rows->addWidget(divider);
    rows->addWidget(buildBottomBar());
    scroll->setWidget(stack);

    // The first icons are drawn here, once all three buttons exist.
    refreshIcons();
    connect(&m_presenter, &ReceiverMenuPresenter::changed, this, [this] {
        // A hidden menu is left alone, because aboutToShow refills it on the next open.
        if (m_quickMenu->isVisible()) {
            m_quickMenu->clear();
            fill(*m_quickMenu, m_presenter);
        }
    });
}

QWidget *ReceiverMenuWindow::buildBottomBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(18, 18, 18, 18);

    m_history = new QToolButton(bar);
    m_history->setText(tr8("剪贴板历史"));
    m_history->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_history->setAutoRaise(true);
    connect(m_history, &QToolButton::clicked, this, [this] { m_presenter.showHistory(); });

    m_float = new QToolButton(bar);
    m_float->setAutoRaise(true);
    m_float->setToolTip(tr8("展开为浮动窗口"));
    m_float->setAccessibleName(tr8("展开为浮动窗口"));
    connect(m_float, &QToolButton::clicked, this, [this] { m_presenter.floatShelf(); });

    m_more = new QToolButton(bar);
    m_more->setAutoRaise(true);
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setAccessibleName(tr8("更多操作"));
    m_more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    // The menu is a child of the button and is deleted with it; its actions are rebuilt on each
    // fill rather than kept.
    m_quickMenu = new QMenu(m_more);
    m_more->setMenu(m_quickMenu);
    // Refilled on every open, so titles, enabled states and the captured newest clip match the
    // receiver at that moment.
    connect(m_quickMenu, &QMenu::aboutToShow, this, [this] {
        m_quickMenu->setPalette(palette()); // a popup does not inherit the window's colours
        m_quickMenu->clear();
        fill(*m_quickMenu, m_presenter);
    });

    row->addWidget(m_history);
    row->addStretch();
    row->addWidget(m_float);
    row->addWidget(m_more);
    return bar;
}

void ReceiverMenuWindow::fill(QMenu &menu, ReceiverMenuPresenter &presenter)
{
    // entries() is called once. Each action captures its entry by value and the presenter by
    // reference, and uses the presenter as the connection context, so the connection drops if the
    // presenter is destroyed.
    for (const ReceiverMenuPresenter::Entry &entry : presenter.entries()) {
        using Kind = ReceiverMenuPresenter::Entry::Kind;
        if (entry.kind == Kind::separator) {
            menu.addSeparator();
            continue;
        }
        QAction *action = menu.addAction(entry.title);
        // Text rows become disabled actions, so they show but cannot be clicked.
        if (entry.kind == Kind::text) {
            action->setEnabled(false);
            continue;
        }
        action->setEnabled(entry.enabled);
        if (entry.command == ReceiverMenuPresenter::Command::quit) {
            // With WidgetShortcut, Ctrl+Q fires only while the menu has focus, not as an
            // application-wide shortcut.
            action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        QObject::connect(action, &QAction::triggered, &presenter,
                         [&presenter, entry] { presenter.trigger(entry); });
    }
}

void ReceiverMenuWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The icons are tinted, not drawn from the palette, so they must be drawn again when the
    // palette changes.
    if (event->type() == QEvent::PaletteChange)
        refreshIcons();
}

void ReceiverMenuWindow::refreshIcons()
{
    if (!m_history) // the appearance is applied before the bar exists
        return;
    // ink is the primary label colour for the colour scheme this widget resolves to.
    const QColor ink = ViewEnvironment::primaryLabel(ViewEnvironment::colorScheme(this));
    m_history->setIcon(SymbolIcon::make(QStringLiteral("clock.arrow.circlepath"), ink));
    m_float->setIcon(SymbolIcon::make(QStringLiteral("arrow.up.left.and.arrow.down.right"), ink));
    m_more->setIcon(SymbolIcon::make(QStringLiteral("ellipsis.circle"), ink));
}

} // namespace wm

#include "moc_receivermenuwindow.cpp"
