/*
 * Builds the history list column. Top to bottom it holds a header row of tools, a search bar, an
 * import notice card, the list view, and a bottom bar that switches between status and selection
 * controls. HistoryHeaderTools and HistoryColumn each hold the MainWindow by reference. Each
 * re-reads all its shown state from the window in refresh(), which runs at construction and on
 * every MainWindow::changed; the header also refreshes on a palette change. Both menus are rebuilt
 * from the window's item lists just before they open. Key and focus events of the search field are
 * routed back to the window through an event filter.
 */
#include "app/history/historycolumn.h"

#include "app/history/elidedlabel.h"
#include "app/history/historylistview.h"
#include "app/history/mainwindow.h"
#include "core/localizedtext.h"
#include "receiver/historycommands.h"
#include "receiver/receivermodel.h"
#include "receiver/screens/historyselection.h"
#include "settings/themecolors.h"
#include "ui/historyfonts.h"
#include "ui/historysymbol.h"
#include "ui/roundedcard.h"
#include "ui/viewenvironment.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace wm {

namespace {

// A one-pixel horizontal rule in a fixed grey at 30% alpha, the same in both schemes.
QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("color: rgba(127,127,127,0.3); background: rgba(127,127,127,0.3);"));
    return line;
}

// Rebuilds the menu from scratch on each call. A separator item adds only a separator, and a
// symbol is drawn in `tint` only when one is named. Disabled items still appear. Each action
// captures its own copy of the item's callable, and the actions belong to the menu until the next
// clear().
void fillMenu(QMenu *menu, const QList<MainWindow::MenuItem> &items, const QColor &tint)
{
    menu->clear();
    for (const MainWindow::MenuItem &item : items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(item.title);
        if (!item.symbol.isEmpty())
            action->setIcon(HistorySymbol::icon(item.symbol, tint, 14));
        action->setEnabled(item.enabled);
        QObject::connect(action, &QAction::triggered, menu, [run = item.action] { run(); });
    }
}

} // namespace

// ---- header
// ----------------------------------------------------------------------------------------

HistoryHeaderTools::HistoryHeaderTools(MainWindow &window, QWidget *parent)
    : QWidget(parent), m_window(window)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_category = new QToolButton(this);
    m_category->setAutoRaise(true);
    m_category->setPopupMode(QToolButton::InstantPopup);
    m_category->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_category->setLayoutDirection(Qt::RightToLeft); // the chevron after the text
    m_category->setFont(sizedFont(this, 12, QFont::DemiBold));
    // Hides the drop-down arrow Qt draws for a button that has a menu; the chevron icon set in
    // refresh takes its place.
    m_category->setStyleSheet(
        QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_category->setMenu(new QMenu(m_category));
    // Filled as the menu is about to open, so it reflects the window's state at that moment rather
    // than at construction.
    connect(m_category->menu(), &QMenu::aboutToShow, this, [this] {
        fillMenu(m_category->menu(), m_window.categoryMenu(),
                 ViewEnvironment::primaryLabel(ViewEnvironment::colorScheme(this)));
    });
    m_done = new QPushButton(tr8("完成"), this);
    m_done->setFlat(true);
    m_done->setFont(sizedFont(this, 12, QFont::Medium));
    // Done toggles selection mode; refresh shows it only while selecting, so a click here always
    // leaves the mode.
    connect(m_done, &QPushButton::clicked, this,
            [this] { m_window.selection().toggleHistorySelectionMode(); });
    m_count = new QLabel(this);
    m_count->setFont(sizedFont(this, 10));
    m_search = HistorySymbol::button(QStringLiteral("magnifyingglass"), QColor(), 12, 26,
                                     tr8("搜索记录 · ⌘F"), this);
    m_search->setAccessibleName(tr8("搜索记录"));
    connect(m_search, &QAbstractButton::clicked, this, [this] { m_window.toggleHistorySearch(); });
    m_actions = new QToolButton(this);
    m_actions->setAutoRaise(true);
    m_actions->setFixedSize(26, 26);
    m_actions->setPopupMode(QToolButton::InstantPopup);
    m_actions->setStyleSheet(
        QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_actions->setToolTip(tr8("更多操作"));
    m_actions->setAccessibleName(tr8("更多操作"));
    m_actions->setMenu(new QMenu(m_actions));
    connect(m_actions->menu(), &QMenu::aboutToShow, this, [this] {
        fillMenu(m_actions->menu(), m_window.actionsMenu(),
                 ViewEnvironment::primaryLabel(ViewEnvironment::colorScheme(this)));
    });
    row->addWidget(m_category);
    row->addWidget(m_done);
    row->addWidget(m_count);
    row->addStretch(1);
    row->addWidget(m_search);
    row->addWidget(m_actions);
    ViewEnvironment::followTheme(this);
    connect(&m_window, &MainWindow::changed, this, &HistoryHeaderTools::refresh);
    refresh();
}

void HistoryHeaderTools::refresh()
{
    const ColorScheme scheme = ViewEnvironment::colorScheme(this);
    const QColor primary = ViewEnvironment::primaryLabel(scheme);
    const QColor secondary = ViewEnvironment::secondaryLabel(scheme);
    const bool selecting = m_window.selection().isSelectingHistory();
    // The category button and Done swap places by selection mode.
    m_category->setVisible(!selecting);
    m_done->setVisible(selecting);
    m_category->setText(m_window.categoryMenuLabel());
    // A style sheet of its own keeps the button off the window's palette: colour it here.
    m_category->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; } QToolButton::menu-indicator { image: none; "
                       "width: 0; }")
            .arg(primary.name(QColor::HexArgb)));
    m_category->setIcon(HistorySymbol::icon(QStringLiteral("chevron.down"), primary, 8));
    m_category->setIconSize(QSize(8, 8));
    m_count->setText(m_window.countText());
    // The secondary colour at 70% alpha; setAlphaF replaces the alpha rather than multiplying it.
    QColor tertiary = secondary;
    tertiary.setAlphaF(0.7);
    m_count->setStyleSheet(QStringLiteral("color: %1;").arg(tertiary.name(QColor::HexArgb)));
    m_search->setIcon(HistorySymbol::icon(QStringLiteral("magnifyingglass"), secondary, 12));
    m_actions->setIcon(HistorySymbol::icon(QStringLiteral("ellipsis"), primary, 13));
}

void HistoryHeaderTools::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The window took the other appearance (its root sets the scheme and the palette together):
    // the symbols are drawn in the colours of the scheme they were made for.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

// ---- column
// ----------------------------------------------------------------------------------------

HistoryColumn::HistoryColumn(MainWindow &window, ClipImageCache &images, QWidget *parent)
    : QWidget(parent), m_window(window)
{
    // The list takes all spare height, between two dividers. The header row, search bar, notice
    // and bottom bar keep their own heights.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_headerRow = new QWidget(this);
    m_headerRow->setFixedHeight(40);
    auto *headerLayout = new QHBoxLayout(m_headerRow);
    headerLayout->setContentsMargins(12, 0, 12, 0);
    m_header = new HistoryHeaderTools(window, m_headerRow);
    headerLayout->addWidget(m_header);
    column->addWidget(m_headerRow);
    column->addWidget(buildSearchBar());
    column->addWidget(buildNotice());
    column->addWidget(divider(this));
    m_list = new HistoryListView(window, images, this);
    column->addWidget(m_list, 1);
    column->addWidget(divider(this));
    column->addWidget(buildBottomBar());
    ViewEnvironment::followTheme(this);
    connect(&m_window, &MainWindow::changed, this, &HistoryColumn::refresh);
    // Focus moves into the field only while it is shown; a request while the search bar is hidden
    // is ignored.
    connect(&m_window, &MainWindow::searchFocusRequested, this, [this] {
        if (m_searchField->isVisible())
            m_searchField->setFocus(Qt::ShortcutFocusReason);
    });
    refresh();
}

QWidget *HistoryColumn::buildSearchBar()
{
    // The outer widget, not the frame, is stored as m_searchBar and hidden or shown as a whole,
    // bottom margin included. refresh finds the inner frame by its object name to restyle it.
    auto *outer = new QWidget(this);
    auto *outerLayout = new QHBoxLayout(outer);
    outerLayout->setContentsMargins(12, 0, 12, 9);
    auto *bar = new QFrame(outer);
    bar->setObjectName(QStringLiteral("historySearchBar"));
    bar->setFixedHeight(29);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(9, 0, 9, 0);
    row->setSpacing(7);
    auto *glass = new QLabel(bar);
    glass->setPixmap(
        HistorySymbol::icon(QStringLiteral("magnifyingglass"), QColor(128, 128, 128), 12)
            .pixmap(12, 12));
    m_searchField = new QLineEdit(bar);
    m_searchField->setPlaceholderText(tr8("搜索记录"));
    m_searchField->setAccessibleName(tr8("搜索记录"));
    m_searchField->setFrame(false);
    m_searchField->setFont(sizedFont(this, 12));
    m_searchField->setStyleSheet(QStringLiteral("background: transparent;"));
    m_searchField->installEventFilter(this);
    // textEdited fires only for user edits, not for setText, so refresh writing the model's search
    // back into the field does not loop into setSearchText.
    connect(m_searchField, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_window.setSearchText(text); });
    auto *close = HistorySymbol::button(QStringLiteral("xmark.circle.fill"), QColor(150, 150, 150),
                                        12, 18, QString(), bar);
    close->setAccessibleName(tr8("关闭搜索"));
    connect(close, &QAbstractButton::clicked, this, [this] { m_window.closeHistorySearch(); });
    row->addWidget(glass);
    row->addWidget(m_searchField, 1);
    row->addWidget(close);
    outerLayout->addWidget(bar);
    m_searchBar = outer;
    return outer;
}

QWidget *HistoryColumn::buildNotice()
{
    auto *outer = new QWidget(this);
    auto *outerLayout = new QHBoxLayout(outer);
    outerLayout->setContentsMargins(10, 0, 10, 9);
    // Painted, not styled: a style sheet here would draw the buttons and labels inside it in the
    // application's palette instead of the window's scheme.
    auto *card = new RoundedCard(
        {.radius = 9, .fill = RoundedCard::surface(0.6f), .padding = {10, 10, 10, 10}},
        Qt::Vertical, outer);
    card->setObjectName(QStringLiteral("importNoticeCard"));
    QBoxLayout *stack = card->boxLayout();
    stack->setSpacing(8);
    auto *top = new QHBoxLayout();
    top->setSpacing(7);
    auto *symbol = new QLabel(card);
    symbol->setPixmap(
        HistorySymbol::icon(QStringLiteral("folder.badge.plus"), QColor(128, 128, 128), 12)
            .pixmap(12, 12));
    symbol->setAlignment(Qt::AlignTop);
    m_noticeText = new QLabel(card);
    m_noticeText->setWordWrap(true);
    m_noticeText->setFont(sizedFont(this, 11, QFont::Medium));
    // Caps the message at two lines plus 2 pixels; with a 15-pixel line spacing the cap is 32, and
    // longer text is cut off by the height.
    m_noticeText->setMaximumHeight(QFontMetrics(m_noticeText->font()).lineSpacing() * 2 + 2);
    m_noticeClose = HistorySymbol::button(QStringLiteral("xmark"), QColor(128, 128, 128), 10, 16,
                                          QString(), card);
    m_noticeClose->setAccessibleName(tr8("关闭导入提示"));
    connect(m_noticeClose, &QAbstractButton::clicked, this,
            [this] { m_window.dismissClipboardImportNotice(); });
    top->addWidget(symbol, 0, Qt::AlignTop);
    top->addWidget(m_noticeText, 1);
    top->addWidget(m_noticeClose, 0, Qt::AlignTop);
    stack->addLayout(top);

    // The offer buttons and the progress block sit in the same card; refresh shows either, both or
    // neither, as the window reports.
    m_noticeOffer = new QWidget(card);
    auto *buttons = new QHBoxLayout(m_noticeOffer);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    auto *send = new QPushButton(tr8("发送到设备"), m_noticeOffer);
    auto *import = new QPushButton(tr8("导入收藏"), m_noticeOffer);
    for (QPushButton *button : {send, import}) {
        button->setFont(sizedFont(this, 11));
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    connect(send, &QPushButton::clicked, this, [this] { m_window.sendClipboardFiles(); });
    connect(import, &QPushButton::clicked, this, [this] { m_window.importClipboardFiles(); });
    stack->addWidget(m_noticeOffer);

    m_noticeProgress = new QWidget(card);
    auto *progress = new QVBoxLayout(m_noticeProgress);
    progress->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar(m_noticeProgress);
    // A range of 0 to 1000 lets refresh map a 0 to 1 progress fraction onto the bar; 0.4567
    // becomes 457.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_progressStatus = new QLabel(m_noticeProgress);
    m_progressStatus->setFont(sizedFont(this, 10));
    progress->addWidget(m_progress);
    progress->addWidget(m_progressStatus);
    stack->addWidget(m_noticeProgress);
    outerLayout->addWidget(card);
    m_notice = outer;
    return outer;
}

QWidget *HistoryColumn::buildBottomBar()
{
    // Page 0 is the status row and page 1 the selection row; refresh picks between them by
    // selection mode.
    m_bottom = new QStackedWidget(this);
    auto *status = new QWidget(m_bottom);
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(13, 0, 13, 0);
    statusRow->setSpacing(6);
    m_statusDot = new QWidget(status);
    // A 4×4 square that refresh rounds into a dot with a 2-pixel radius.
    m_statusDot->setFixedSize(4, 4);
    m_status = new ElidedLabel(status);
    m_status->setFont(sizedFont(this, 10));
    statusRow->addWidget(m_statusDot);
    statusRow->addWidget(m_status, 1);
    m_bottom->addWidget(status);

    auto *selection = new QWidget(m_bottom);
    auto *selectionRow = new QHBoxLayout(selection);
    selectionRow->setContentsMargins(12, 0, 12, 0);
    selectionRow->setSpacing(8);
    m_selectAll = new QPushButton(selection);
    m_selectAll->setFlat(true);
    m_selectAll->setFont(sizedFont(this, 11));
    connect(m_selectAll, &QPushButton::clicked, this,
            [this] { m_window.selection().toggleSelectAllVisible(); });
    m_selectionCount = new QLabel(selection);
    m_selectionCount->setFont(sizedFont(this, 11));
    m_delete = HistorySymbol::button(QStringLiteral("trash"), QColor(220, 60, 50), 14, 25,
                                     QString(), selection);
    m_delete->setAccessibleName(tr8("删除所选项目"));
    connect(m_delete, &QAbstractButton::clicked, this,
            [this] { m_window.requestSelectedHistoryDeletion(); });
    selectionRow->addWidget(m_selectAll);
    selectionRow->addStretch(1);
    selectionRow->addWidget(m_selectionCount);
    selectionRow->addWidget(m_delete);
    m_bottom->addWidget(selection);
    return m_bottom;
}

QSize HistoryColumn::minimumSizeHint() const
{
    QSize size = QWidget::minimumSizeHint();
    // The column never reports less than 240 pixels of minimum width, whatever its children ask
    // for.
    size.setWidth(std::max(size.width(), 240));
    return size;
}

void HistoryColumn::refresh()
{
    const ColorScheme scheme = ViewEnvironment::colorScheme(this);
    const QColor secondary = ViewEnvironment::secondaryLabel(scheme);
    const QColor primary = ViewEnvironment::primaryLabel(scheme);
    const ReceiverModel &model = m_window.model();

    // The header row is hidden, and the list's accessible name chosen, by the same comparison of
    // the section against one literal.
    m_headerRow->setVisible(model.section() != QStringLiteral("收藏"));
    const QString listName =
        tr8(model.section() == QStringLiteral("收藏") ? "剪贴板收藏" : "剪贴板历史");
    if (m_list->QWidget::accessibleName() != listName)
        m_list->setAccessibleName(listName);
    m_searchBar->setVisible(m_window.searchBarShown());
    // The text is written back only when it differs, so setText does not reset the cursor while
    // the user types, yet a search changed by the window still shows.
    if (m_searchField->text() != model.search())
        m_searchField->setText(model.search());
    QColor barFill = primary;
    barFill.setAlphaF(0.045);
    m_searchBar->findChild<QFrame *>(QStringLiteral("historySearchBar"))
        ->setStyleSheet(QStringLiteral("#historySearchBar { background: %1; border-radius: 7px; }")
                            .arg(barFill.name(QColor::HexArgb)));

    m_notice->setVisible(m_window.importNoticeShown());
    // The notice's contents are updated only while it is shown; while hidden, its labels keep
    // their last values.
    if (m_window.importNoticeShown()) {
        m_noticeText->setText(m_window.importNoticeMessage());
        // Coloured here like every other label of the column.
        m_noticeText->setStyleSheet(
            QStringLiteral("color: %1;").arg(primary.name(QColor::HexArgb)));
        m_progressStatus->setStyleSheet(
            QStringLiteral("color: %1;").arg(secondary.name(QColor::HexArgb)));
        m_noticeClose->setEnabled(m_window.importDismissEnabled());
        m_noticeOffer->setVisible(m_window.importOfferShown());
        m_noticeProgress->setVisible(m_window.importProgressShown());
        // Rounds the vault's fraction onto the 0 to 1000 range set in buildNotice.
        m_progress->setValue(qRound(m_window.vault().progress() * 1000));
        m_progressStatus->setText(m_window.vault().status());
    }

    const bool selecting = m_window.selection().isSelectingHistory();
    m_bottom->setCurrentIndex(selecting ? 1 : 0);
    // The selection row is 36 pixels tall and the status row 28.
    m_bottom->setFixedHeight(selecting ? 36 : 28);
    QColor dot = secondary;
    // Idle keeps the secondary colour. A paused state shows the warning colour and a ready state
    // the accent.
    switch (m_window.statusDot()) {
    case MainWindow::StatusDot::paused:
        dot = ViewEnvironment::warning(scheme);
        break;
    case MainWindow::StatusDot::ready:
        dot = ThemeColors::accent(scheme);
        break;
    case MainWindow::StatusDot::idle:
        break;
    }
    m_statusDot->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 2px;").arg(dot.name(QColor::HexArgb)));
    const QString status = m_window.statusText();
    m_status->setFullText(status);
    m_status->setStyleSheet(QStringLiteral("color: %1;").arg(secondary.name(QColor::HexArgb)));
    // The status tool tip covers the whole status page, dot included, and not only the elided
    // label.
    m_bottom->widget(0)->setToolTip(status);
    m_selectAll->setText(m_window.selectAllLabel());
    m_selectAll->setEnabled(m_window.selectAllEnabled());
    m_selectionCount->setText(m_window.selectionCountText());
    m_delete->setEnabled(m_window.deleteSelectedEnabled());
    m_delete->setToolTip(m_window.deleteSelectedTooltip());
}

bool HistoryColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_searchField) {
        // Escape is consumed here and handled by the window. The field loses focus only if that
        // handling hid the search bar; if the bar stays shown, the field keeps focus.
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            m_window.escapeInSearchField();
            if (!m_window.searchBarShown())
                m_searchField->clearFocus();
            return true;
        }
        // Focus changes are reported to the window and still passed on to the base filter, which
        // does not block them.
        if (event->type() == QEvent::FocusIn)
            m_window.setHistorySearchFocused(true);
        if (event->type() == QEvent::FocusOut)
            m_window.setHistorySearchFocused(false);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace wm

#include "moc_historycolumn.cpp"
