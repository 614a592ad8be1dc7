/*
 * Shows the vault browsing page: a header, a progress panel, a notice line, a stack holding either
 * the entry list or an empty state, and a selection bar, all driven by VaultBrowserPresenter. User
 * input is forwarded to the presenter. Its changed signal runs refresh, which rewrites every
 * widget from presenter state and rebuilds list rows only when the visible ids change. syncDialogs
 * then opens or closes the name prompt, delete dialog, move sheet, export sheet and error alert to
 * match presenter flags. Each dialog reports its end back to the presenter, which clears the
 * matching flag and lets the next sync drop the dialog.
 */
#include "vault/ui/vaultbrowserview.h"

#include "core/localizedtext.h"
#include "settings/themecolors.h"
#include "ui/settingslabels.h"
#include "ui/systemsymbol.h"
#include "ui/viewenvironment.h"
#include "vault/browser/vaultbrowserpresenter.h"
#include "vault/browser/vaultmovepresenter.h"
#include "vault/ui/vaultexportsheet.h"
#include "vault/ui/vaultimportpicker.h"
#include "vault/ui/vaultmovesheet.h"
#include "vault/ui/vaultuiparts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace wm {

namespace {

// Item data roles after the display text; refreshRows stores them and the delegate reads them back
// when painting.
enum Role { IdRole = Qt::UserRole, SubtitleRole, SymbolRole, FolderRole };

ColorScheme schemeOf(const QWidget *widget)
{
    return ViewEnvironment::colorScheme(widget);
}

// One entry row: selection mark, kind symbol, name over subtitle, chevron for folders.
class EntryDelegate : public QStyledItemDelegate {
public:
    // Selection mode and the selected ids are read from the presenter on each paint, so the marks
    // change without rebuilding rows. The view is kept only to find the color scheme.
    EntryDelegate(VaultBrowserPresenter &presenter, QWidget *view)
        : QStyledItemDelegate(view), m_presenter(presenter), m_view(view)
    {}

    // As tall as the name and the subtitle need in the fonts that draw them: a Japanese or
    // Chinese line is set in a fallback font with a taller line than the Latin one.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const qreal text =
            SettingsLabels::lineHeight(nameFont(option), index.data(Qt::DisplayRole).toString()) +
            nameGap +
            SettingsLabels::lineHeight(smallFont(option), index.data(SubtitleRole).toString());
        // The width of 200 is only a hint. The height is both lines plus the gap, cellInset above
        // and below, and one extra, rounded up and never below 48. For example, lines of 17 and
        // 14: 17 + 3 + 14 + 10 + 1 = 45, so the row is 48.
        return {200, std::max(48, static_cast<int>(std::ceil(text + 2 * cellInset + 1)))};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const ColorScheme scheme = schemeOf(m_view);
        const QColor ink = ThemeColors::ink(scheme);
        const QColor secondary = ViewEnvironment::secondaryLabel(scheme);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillRect(option.rect, ThemeColors::background(scheme));
        // Hover lays a faint wash of the ink color, alpha 12, over the background.
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(option.rect, QColor(ink.red(), ink.green(), ink.blue(), 12));
        // The current row while the list has the keyboard: what Return, Delete and F2 act on.
        if (option.state & QStyle::State_HasFocus) {
            const QColor accent = ThemeColors::accent(scheme);
            painter->fillRect(option.rect, QColor(accent.red(), accent.green(), accent.blue(), 36));
            painter->setPen(QPen(accent, 1.5));
            painter->drawRoundedRect(QRectF(option.rect).adjusted(4, 2, -4, -2), 6, 6);
        }
        // The cell is inset 16 on each side and cellInset at the top and bottom. x advances to the
        // right as each part is placed.
        QRectF cell = QRectF(option.rect).adjusted(16, cellInset, -16, -cellInset);
        qreal x = cell.left();
        const QUuid id = index.data(IdRole).toUuid();
        const bool folder = index.data(FolderRole).toBool();
        // In selection mode a 16-point circle comes first, filled with the accent color when this
        // row's id is selected, and it pushes everything after it 31 to the right.
        if (m_presenter.selecting()) {
            const bool on = m_presenter.selected().contains(id);
            SystemSymbol::draw(*painter, QRectF(x + 2, cell.center().y() - 8, 16, 16),
                               on ? QStringLiteral("checkmark.circle.fill")
                                  : QStringLiteral("circle"),
                               on ? ThemeColors::accent(scheme) : secondary);
            x += 20 + 11;
        }
        // The kind symbol from SymbolRole sits in an 18-point box, and the text column starts 45
        // further right.
        SystemSymbol::draw(*painter, QRectF(x + 8, cell.center().y() - 9, 18, 18),
                           index.data(SymbolRole).toString(), secondary);
        x += 34 + 11;
        // Folders reserve 20 on the right for the chevron, but not in selection mode, where no
        // chevron is drawn.
        const qreal right = cell.right() - (folder && !m_presenter.selecting() ? 20 : 0);
        const QFont name = nameFont(option);
        const QString nameText = index.data(Qt::DisplayRole).toString();
        const QFont small = smallFont(option);
        const QString subtitle = index.data(SubtitleRole).toString();
        const qreal nameHeight = SettingsLabels::lineHeight(name, nameText);
        const qreal subtitleHeight = SettingsLabels::lineHeight(small, subtitle);
        // The two lines sit together in the middle of the row.
        const qreal top = cell.center().y() - (nameHeight + nameGap + subtitleHeight) / 2;
        painter->setFont(name);
        painter->setPen(ink);
        const QRectF nameBox(x, top, right - x, nameHeight);
        // Both lines are elided to their box width, so long text never runs under the chevron.
        painter->drawText(
            nameBox, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(name).elidedText(nameText, Qt::ElideRight, nameBox.width()));
        painter->setFont(small);
        painter->setPen(secondary);
        const QRectF subtitleBox(x, nameBox.bottom() + nameGap, right - x, subtitleHeight);
        painter->drawText(
            subtitleBox, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(small).elidedText(subtitle, Qt::ElideRight, subtitleBox.width()));
        if (folder && !m_presenter.selecting())
            SystemSymbol::draw(*painter, QRectF(cell.right() - 10, cell.center().y() - 5, 10, 10),
                               QStringLiteral("chevron.right"),
                               QColor(secondary.red(), secondary.green(), secondary.blue(), 90));
        // Undoes the font, pen and render hint set above, so later painting with the same painter
        // is unaffected.
        painter->restore();
    }

private:
    // Used by both sizeHint and paint, so the measured height and the drawn layout agree.
    static constexpr qreal cellInset = 5;
    static constexpr qreal nameGap = 3;

    // Both fonts start from the item's font, so its family and other settings carry over; only
    // size and weight are changed.
    static QFont nameFont(const QStyleOptionViewItem &option)
    {
        QFont font = option.font;
        font.setPointSizeF(13);
        font.setWeight(QFont::Medium);
        return font;
    }
    static QFont smallFont(const QStyleOptionViewItem &option)
    {
        QFont font = option.font;
        font.setPointSizeF(11);
        return font;
    }
    VaultBrowserPresenter &m_presenter;
    QWidget *m_view;
};

// A plain horizontal or vertical rule owned by parent, used under the header and as the divider
// after the leading header.
QFrame *line(QFrame::Shape shape, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setFrameShape(shape);
    frame->setFrameShadow(QFrame::Plain);
    return frame;
}

} // namespace

// m_alive is set from the presenter's address and is checked before show and hide events call the
// presenter. The import picker defaults to VaultImportPicker::pick. Widgets are built from top to
// bottom, and refresh runs once at the end so the first paint already shows presenter state.
VaultBrowserView::VaultBrowserView(VaultBrowserPresenter &presenter,
                                   VaultExportPresenter::Services exportServices,
                                   QWidget *leadingHeader, QWidget *parent)
    : QWidget(parent), m_presenter(presenter), m_alive(&presenter),
      m_exportServices(std::move(exportServices)),
      m_importPicker(&VaultImportPicker::pick), m_hasLeadingHeader(leadingHeader != nullptr)
{
    setObjectName(QStringLiteral("vaultBrowser"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader(leadingHeader));
    column->addWidget(line(QFrame::HLine, this));

    m_progressPanel = new QWidget(this);
    auto *progressColumn = new QVBoxLayout(m_progressPanel);
    progressColumn->setContentsMargins(18, 10, 18, 10);
    progressColumn->setSpacing(5);
    m_progress = new QProgressBar(m_progressPanel);
    // The range 0–1000 shows the store's fractional progress in steps of a tenth of a percent;
    // refresh multiplies progress by 1000 to match.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_status = new QLabel(m_progressPanel);
    VaultUi::setFont(m_status, 11);
    progressColumn->addWidget(m_progress);
    progressColumn->addWidget(m_status);
    column->addWidget(m_progressPanel);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("vaultNotice"));
    m_notice->setContentsMargins(18, 8, 18, 0);
    VaultUi::setFont(m_notice, 12);
    column->addWidget(m_notice);

    // Page 0 is the list and page 1 the empty state. refresh switches pages by index, so the order
    // in which they are added matters.
    m_content = new QStackedWidget(this);
    m_list = new QListWidget(m_content);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setItemDelegate(new EntryDelegate(m_presenter, this));
    // Without mouse tracking the delegate would get State_MouseOver only while a button is held.
    m_list->setMouseTracking(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // Clicks do nothing while the store is busy. The item is resolved to its current entry by
        // id, so a row whose entry has gone does nothing.
        if (m_presenter.store().isBusy())
            return;
        if (const std::optional<VaultEntry> entry = entryOf(item))
            m_presenter.activate(*entry);
    });
    // The keyboard on the current row: Return opens a folder or item, Delete asks to delete it,
    // F2 renames it.
    const auto onCurrent = [this](QKeySequence keys, void (VaultBrowserPresenter::*act)(const VaultEntry &)) {
        // With WidgetShortcut the keys act only while the list itself has focus, so Delete or
        // Return typed in the search field never reaches an entry.
        auto *shortcut = new QShortcut(keys, m_list);
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, act] {
            if (m_presenter.store().isBusy())
                return;
            if (const std::optional<VaultEntry> entry = entryOf(m_list->currentItem()))
                (m_presenter.*act)(*entry);
        });
    };
    onCurrent(QKeySequence(Qt::Key_Return), &VaultBrowserPresenter::activate);
    // Enter is the keypad key; it is bound separately so both keys open the current row.
    onCurrent(QKeySequence(Qt::Key_Enter), &VaultBrowserPresenter::activate);
    onCurrent(QKeySequence(Qt::Key_Delete), &VaultBrowserPresenter::askDelete);
    onCurrent(QKeySequence(Qt::Key_F2), &VaultBrowserPresenter::startRename);
    connect(m_list, &QWidget::customContextMenuRequested, this, &VaultBrowserView::showEntryMenu);
    m_content->addWidget(m_list);
    m_content->addWidget(makeEmptyState());
    column->addWidget(m_content, 1);
    column->addWidget(makeSelectionBar());

    connect(&m_presenter, &VaultBrowserPresenter::changed, this, &VaultBrowserView::refresh);
    refresh();
}

QWidget *VaultBrowserView::makeHeader(QWidget *leadingHeader)
{
    auto *header = new QWidget(this);
    header->setFixedHeight(42);
    // A narrow window clips the header rather than growing wider than the window.
    header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(10);
    if (leadingHeader) {
        // The leading header is moved into this header. Whether its divider shows is decided on
        // each refresh by the presenter's header elements.
        leadingHeader->setParent(header);
        row->addWidget(leadingHeader);
        m_leadingDivider = line(QFrame::VLine, header);
        m_leadingDivider->setFixedHeight(16);
        m_leadingDivider->setContentsMargins(3, 0, 3, 0);
        row->addWidget(m_leadingDivider);
    }
    m_back = new QToolButton(header);
    m_back->setAutoRaise(true);
    m_back->setFixedSize(24, 26);
    m_back->setToolTip(tr8("返回"));
    m_back->setAccessibleName(tr8("返回"));
    connect(m_back, &QToolButton::clicked, &m_presenter, &VaultBrowserPresenter::goBack);
    row->addWidget(m_back);
    m_title = new QLabel(header);
    VaultUi::setFont(m_title, 13, 500);
    row->addWidget(m_title);
    m_count = new QLabel(header);
    VaultUi::setFont(m_count, 12);
    row->addWidget(m_count);

    m_searchBox = new QWidget(header);
    m_searchBox->setFixedSize(220, 28);
    auto *searchRow = new QHBoxLayout(m_searchBox);
    searchRow->setContentsMargins(8, 0, 8, 0);
    searchRow->setSpacing(6);
    searchRow->addWidget(VaultUi::symbolLabel(QStringLiteral("magnifyingglass"),
                                              ViewEnvironment::secondaryLabel(schemeOf(this)), 12,
                                              m_searchBox));
    m_search = new QLineEdit(m_searchBox);
    m_search->setFrame(false);
    m_search->setPlaceholderText(tr8("搜索当前文件夹"));
    VaultUi::setFont(m_search, 12);
    // Each keystroke updates the presenter's query. refresh writes the query back only when it
    // differs, so the field is not reset while the user types.
    connect(m_search, &QLineEdit::textChanged, &m_presenter, &VaultBrowserPresenter::setQuery);
    searchRow->addWidget(m_search, 1);
    auto *closeSearch = new QToolButton(m_searchBox);
    closeSearch->setAutoRaise(true);
    closeSearch->setAccessibleName(tr8("关闭搜索"));
    VaultUi::setSymbol(closeSearch, QStringLiteral("xmark.circle.fill"),
                       ViewEnvironment::secondaryLabel(schemeOf(this)), 12);
    connect(closeSearch, &QToolButton::clicked, &m_presenter, &VaultBrowserPresenter::closeSearch);
    // Escape in the field clears it, and once empty leaves the search for the list.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_search);
    escape->setContext(Qt::WidgetShortcut);
    // A first Escape only clears non-empty text. A second one closes the search and hands focus to
    // the list, so the keyboard shortcuts on the current row work again.
    connect(escape, &QShortcut::activated, this, [this] {
        if (!m_search->text().isEmpty()) {
            m_search->clear();
            return;
        }
        m_presenter.closeSearch();
        m_list->setFocus(Qt::ShortcutFocusReason);
    });
    searchRow->addWidget(closeSearch);
    row->addWidget(m_searchBox);
    row->addStretch(1);

    m_searchButton = new QToolButton(header);
    m_searchButton->setAutoRaise(true);
    m_searchButton->setFixedSize(26, 26);
    m_searchButton->setToolTip(tr8("搜索当前文件夹"));
    m_searchButton->setAccessibleName(tr8("搜索当前文件夹"));
    connect(m_searchButton, &QToolButton::clicked, &m_presenter,
            &VaultBrowserPresenter::openSearch);
    // Ctrl+F works only while the search button is shown.
    auto *find = new QShortcut(QKeySequence::Find, this);
    // WidgetWithChildrenShortcut lets Ctrl+F fire while focus is anywhere inside this page.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        if (m_searchButton->isVisible())
            m_presenter.openSearch();
    });
    row->addWidget(m_searchButton);
    m_select = new QPushButton(header);
    m_select->setFlat(true);
    connect(m_select, &QPushButton::clicked, &m_presenter, &VaultBrowserPresenter::toggleSelecting);
    row->addWidget(m_select);
    m_add = new QToolButton(header);
    m_add->setAutoRaise(true);
    m_add->setFixedWidth(30);
    m_add->setAccessibleName(tr8("添加或管理收藏"));
    m_add->setPopupMode(QToolButton::InstantPopup);
    m_add->setMenu(new QMenu(m_add));
    // The menu is rebuilt each time it opens, so its titles, symbols and dividers follow the
    // presenter's current addMenu.
    connect(m_add->menu(), &QMenu::aboutToShow, this, [this] {
        QMenu *menu = m_add->menu();
        menu->clear();
        const QList<VaultBrowserPresenter::MenuItem> items = m_presenter.addMenu();
        const QColor ink = ThemeColors::ink(schemeOf(this));
        for (int i = 0; i < items.size(); ++i) {
            if (items[i].dividerBefore)
                menu->addSeparator();
            QAction *action =
                menu->addAction(VaultUi::symbolIcon(items[i].symbol, ink), items[i].title);
            // Actions are matched by position: the first makes a new folder, the second starts an
            // import, and any later one exports the open folder, so addMenu must keep this order.
            connect(action, &QAction::triggered, this, [this, i] {
                if (i == 0)
                    m_presenter.newFolder();
                else if (i == 1)
                    startImportFrom(m_add);
                else
                    m_presenter.exportOpenFolder();
            });
        }
    });
    row->addWidget(m_add);
    return header;
}

QWidget *VaultBrowserView::makeEmptyState()
{
    m_empty = new QWidget(m_content);
    auto *outer = new QVBoxLayout(m_empty);
    outer->setContentsMargins(24, 24, 24, 24);
    auto *box = new QWidget(m_empty);
    box->setMaximumWidth(360);
    auto *column = new QVBoxLayout(box);
    column->setSpacing(12);
    m_emptySymbol = new QLabel(box);
    m_emptySymbol->setFixedHeight(42);
    m_emptySymbol->setAlignment(Qt::AlignCenter);
    m_emptyTitle = new QLabel(box);
    VaultUi::setFont(m_emptyTitle, 16, 600);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setWordWrap(true); // wider than the box in some languages
    m_emptyMessage = new QLabel(box);
    m_emptyMessage->setWordWrap(true);
    m_emptyMessage->setAlignment(Qt::AlignCenter);
    VaultUi::setFont(m_emptyMessage, 13);
    m_emptyImport = new QPushButton(tr8("导入文件或文件夹"), box);
    // The picker is anchored to this button and is opened through the presenter's import flag,
    // like the header's import action.
    connect(m_emptyImport, &QPushButton::clicked, this, [this] { startImportFrom(m_emptyImport); });
    column->addWidget(m_emptySymbol);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(m_emptyTitle);
    texts->addWidget(m_emptyMessage);
    column->addLayout(texts);
    column->addSpacing(3);
    column->addWidget(m_emptyImport, 0, Qt::AlignHCenter);
    // The box keeps to its greatest width in the middle of the page; placed without an
    // alignment, its height follows the width it is given, so the wrapped message is whole.
    auto *middle = new QHBoxLayout;
    middle->addStretch(1);
    // Against the side stretches of 1, a factor of 1000 gives the box nearly all spare width, up
    // to its 360 maximum, centred between them.
    middle->addWidget(box, 1000);
    middle->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(middle);
    outer->addStretch(1);
    return m_empty;
}

QWidget *VaultBrowserView::makeSelectionBar()
{
    m_selectionBar = new QWidget(this);
    m_selectionBar->setObjectName(QStringLiteral("vaultSelectionBar"));
    m_selectionBar->setAutoFillBackground(true);
    // Its arrangement follows the page's width (see layOutSelectionBar), never the other way.
    m_selectionBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_summary = new QWidget(m_selectionBar);
    auto *summary = new QHBoxLayout(m_summary);
    summary->setContentsMargins(0, 0, 0, 0);
    summary->setSpacing(12);
    m_selectAll = new QPushButton(m_summary);
    m_selectAll->setFlat(true);
    connect(m_selectAll, &QPushButton::clicked, &m_presenter,
            &VaultBrowserPresenter::toggleSelectAll);
    m_selectedCount = new QLabel(m_summary);
    VaultUi::setFont(m_selectedCount, 11);
    summary->addWidget(m_selectAll);
    summary->addWidget(m_selectedCount);
    m_actions = new QWidget(m_selectionBar);
    auto *actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    const struct {
        const char *symbol;
        const char *label;
        void (VaultBrowserPresenter::*action)();
    } buttons[] = {{"folder", "移动所选项目", &VaultBrowserPresenter::moveSelection},
                   {"square.and.arrow.up", "分享所选项目", &VaultBrowserPresenter::exportSelection},
                   {"trash", "删除所选项目", &VaultBrowserPresenter::askDeleteSelection}};
    for (const auto &button : buttons) {
        auto *tool = new QToolButton(m_actions);
        tool->setAutoRaise(true);
        tool->setMinimumSize(28, 28);
        // The object name doubles as the symbol name; refresh reads it to draw the icon and to
        // pick red for the trash button.
        tool->setObjectName(QString::fromLatin1(button.symbol));
        tool->setAccessibleName(tr8(button.label));
        tool->setToolTip(tr8(button.label));
        // Each button calls its presenter member directly, with no check of its own; refresh keeps
        // the buttons disabled when selectionActionsEnabled is false.
        connect(tool, &QToolButton::clicked, &m_presenter, button.action);
        actions->addWidget(tool);
        m_actionButtons.append(tool);
    }
    // The layout starts empty; layOutSelectionBar picks its direction and fills it.
    m_selectionLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_selectionBar);
    m_selectionLayout->setContentsMargins(18, 10, 18, 10);
    layOutSelectionBar();
    return m_selectionBar;
}

bool VaultBrowserView::selectionBarOnTwoLines() const
{
    return m_selectionLayout->direction() == QBoxLayout::TopToBottom;
}

void VaultBrowserView::layOutSelectionBar()
{
    // One line when both groups fit side by side at their natural widths, else two lines with
    // the actions at the trailing edge.
    const int needed = m_summary->sizeHint().width() + 18 + m_actions->sizeHint().width() + 36;
    // A width of zero, before the first layout, counts as one line.
    const bool twoLines = width() > 0 && width() < needed;
    // The layout is rebuilt only when the arrangement must change, or on the first call when it is
    // still empty, so repeated refreshes and resizes cost nothing.
    if (m_selectionLayout->count() > 0 && twoLines == selectionBarOnTwoLines())
        return;
    // Deleting the taken layout items leaves the summary and action widgets alive as children of
    // the bar, ready to be added again.
    while (m_selectionLayout->count() > 0)
        delete m_selectionLayout->takeAt(0);
    if (twoLines) {
        m_selectionLayout->setDirection(QBoxLayout::TopToBottom);
        m_selectionLayout->setSpacing(8);
        m_selectionLayout->addWidget(m_summary, 0, Qt::AlignLeft);
        m_selectionLayout->addWidget(m_actions, 0, Qt::AlignRight);
    } else {
        m_selectionLayout->setDirection(QBoxLayout::LeftToRight);
        m_selectionLayout->setSpacing(18);
        m_selectionLayout->addWidget(m_summary);
        m_selectionLayout->addStretch(1);
        m_selectionLayout->addWidget(m_actions);
    }
}

void VaultBrowserView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize may cross the one-line threshold, so the arrangement is checked again.
    layOutSelectionBar();
}

void VaultBrowserView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_alive)
        m_presenter.appeared();
}

void VaultBrowserView::hideEvent(QHideEvent *event)
{
    // The base handler runs first; the presenter is told only if it still exists.
    QWidget::hideEvent(event);
    // The window may hide its pages while the application shuts down, after the presenter.
    if (m_alive)
        m_presenter.disappeared();
}

void VaultBrowserView::refresh()
{
    const ColorScheme scheme = schemeOf(this);
    const QColor ink = ThemeColors::ink(scheme);
    const QColor secondary = ViewEnvironment::secondaryLabel(scheme);
    QPalette page = palette();
    page.setColor(QPalette::Window, ThemeColors::background(scheme));
    page.setColor(QPalette::Base, ThemeColors::background(scheme));
    page.setColor(QPalette::WindowText, ink);
    // Palette colors are reapplied on every refresh, so a change of color scheme takes effect on
    // the next presenter change.
    setPalette(page);
    const bool busy = m_presenter.store().isBusy();

    using Header = VaultBrowserPresenter::HeaderElement;
    // The presenter decides which header parts are visible from whether a leading header exists;
    // refresh only shows or hides the prebuilt widgets.
    const QList<Header> elements = m_presenter.headerElements(m_hasLeadingHeader);
    if (m_leadingDivider)
        m_leadingDivider->setVisible(elements.contains(Header::Divider));
    m_back->setVisible(elements.contains(Header::BackButton));
    m_back->setEnabled(m_presenter.canGoBack());
    VaultUi::setSymbol(m_back, QStringLiteral("chevron.left"), ink, 14);
    m_title->setVisible(elements.contains(Header::Title));
    m_title->setText(m_presenter.title());
    m_count->setVisible(elements.contains(Header::ItemCount));
    m_count->setText(m_presenter.itemCountText());
    VaultUi::setInk(m_count, secondary);
    m_searchBox->setVisible(elements.contains(Header::SearchField));
    if (m_search->text() != m_presenter.query())
        m_search->setText(m_presenter.query());
    m_searchBox->setStyleSheet(QStringLiteral("background: rgba(%1,%1,%1,%2); border-radius: 7px;")
                                   .arg(scheme == ColorScheme::dark ? 255 : 0)
                                   .arg(scheme == ColorScheme::dark ? 0.06 : 0.035));
    // A pending focus request is met only once the field is visible and not already focused. The
    // flag is then cleared, so later refreshes do not pull focus back into the field.
    if (m_presenter.searchFocused() && m_searchBox->isVisible() && !m_search->hasFocus()) {
        m_search->setFocus();
        m_presenter.setSearchFocused(false);
    }
    m_searchButton->setVisible(elements.contains(Header::SearchButton));
    VaultUi::setSymbol(m_searchButton, QStringLiteral("magnifyingglass"), ink, 15);
    m_select->setText(m_presenter.selectTitle());
    m_select->setEnabled(m_presenter.canToggleSelecting());
    m_add->setEnabled(!busy);
    VaultUi::setSymbol(m_add, QStringLiteral("plus"), ink, 15);

    m_progressPanel->setVisible(busy);
    // The store's progress is expected in 0–1; for example, 0.4567 shows as 456 of 1000.
    m_progress->setValue(int(m_presenter.store().progress() * 1000));
    m_status->setText(m_presenter.store().status());
    VaultUi::setInk(m_status, secondary);
    m_notice->setVisible(m_presenter.notice().has_value());
    m_notice->setText(m_presenter.notice().value_or(QString()));
    VaultUi::setInk(m_notice, secondary);

    const bool empty = m_presenter.visibleEntries().isEmpty();
    // The empty state's texts are set only while it is the shown page.
    m_content->setCurrentIndex(empty ? 1 : 0);
    if (empty) {
        const VaultBrowserPresenter::EmptyState state = m_presenter.emptyState();
        m_emptySymbol->setPixmap(VaultUi::symbolPixmap(state.symbol, secondary, 32));
        m_emptyTitle->setText(state.title);
        VaultUi::setInk(m_emptyTitle, ink);
        m_emptyMessage->setText(state.message);
        VaultUi::setInk(m_emptyMessage, secondary);
        m_emptyImport->setVisible(state.showsImport);
        m_emptyImport->setEnabled(!busy);
    }
    refreshRows();

    // The selection bar is disabled as a whole while busy, in addition to each button's own
    // enabled state.
    m_selectionBar->setVisible(m_presenter.selecting());
    m_selectionBar->setEnabled(!busy);
    m_selectAll->setText(m_presenter.selectAllTitle());
    m_selectAll->setEnabled(m_presenter.canSelectAll());
    m_selectedCount->setText(m_presenter.selectedCountText());
    VaultUi::setInk(m_selectedCount, secondary);
    for (QToolButton *button : m_actionButtons) {
        button->setEnabled(m_presenter.selectionActionsEnabled());
        VaultUi::setSymbol(button, button->objectName(),
                           button->objectName() == QLatin1String("trash") ? QColor(220, 60, 50)
                                                                          : ink);
    }
    // Button texts and the count may have changed their natural widths, so the one-line or
    // two-line choice is made again.
    layOutSelectionBar();
    // Dialogs are synced last, so any dialog that opens sees the page already showing the new
    // state.
    syncDialogs();
}

void VaultBrowserView::refreshRows()
{
    QList<QUuid> ids;
    for (const VaultEntry &entry : m_presenter.visibleEntries())
        ids.append(entry.id);
    // Rows are rebuilt only when the visible ids or their order change, or when the row count
    // differs; otherwise the items stay, keeping the current row and scroll position.
    if (ids != m_shownRows || m_list->count() != ids.size()) {
        m_list->clear();
        for (const VaultEntry &entry : m_presenter.visibleEntries()) {
            auto *item = new QListWidgetItem(entry.name, m_list);
            item->setData(IdRole, entry.id);
            item->setData(SymbolRole, entry.symbolName());
            item->setData(FolderRole, entry.isFolder());
        }
        m_shownRows = ids;
    }
    const QList<VaultEntry> &entries = m_presenter.visibleEntries();
    // Names and subtitles are refreshed on every call. Row i matches entry i because the ids were
    // just checked to match.
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        item->setText(entries[i].name);
        item->setData(SubtitleRole, m_presenter.subtitle(entries[i]));
    }
    // The viewport is repainted even when no data changed, because selection marks come from the
    // presenter and not from the items.
    m_list->viewport()->update();
}

std::optional<VaultEntry> VaultBrowserView::entryOf(const QListWidgetItem *item) const
{
    if (!item)
        return std::nullopt;
    const QUuid id = item->data(IdRole).toUuid();
    // The id is looked up among the currently visible entries; a copy is returned, or nullopt when
    // the entry is no longer shown.
    for (const VaultEntry &entry : m_presenter.visibleEntries())
        if (entry.id == id)
            return entry;
    return std::nullopt;
}

void VaultBrowserView::showEntryMenu(const QPoint &position)
{
    QListWidgetItem *item = m_list->itemAt(position);
    if (!item)
        return;
    const std::optional<VaultEntry> entry = entryOf(item);
    if (!entry)
        return;
    auto *menu = new QMenu(this);
    // The menu deletes itself once closed, so a menu opened again does not pile up under the view.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QList<VaultBrowserPresenter::MenuItem> items = VaultBrowserPresenter::entryMenu();
    const QColor ink = ThemeColors::ink(schemeOf(this));
    // entryMenu is static, and actions are matched by position: 0 exports, 1 renames, 2 moves, and
    // any later one asks to delete.
    for (int i = 0; i < items.size(); ++i) {
        QAction *action = menu->addAction(
            VaultUi::symbolIcon(items[i].symbol, items[i].destructive ? QColor(220, 60, 50) : ink),
            items[i].title);
        // The entry is copied into the action, so it acts on the row that was clicked even if the
        // list is rebuilt before the choice.
        const VaultEntry row = *entry;
        connect(action, &QAction::triggered, this, [this, i, row] {
            switch (i) {
            case 0: m_presenter.exportEntry(row); break;
            case 1: m_presenter.startRename(row); break;
            case 2: m_presenter.moveEntry(row); break;
            default: m_presenter.askDelete(row); break;
            }
        });
    }
    menu->popup(m_list->viewport()->mapToGlobal(position));
}

// ---- presented dialogs, each following its own presenter state ----

void VaultBrowserView::startImportFrom(QWidget *control)
{
    // The control is remembered so the picker can be anchored to whichever control started the
    // import.
    m_importFrom = control;
    m_presenter.startImport();
}

void VaultBrowserView::syncDialogs()
{
    if (m_presenter.importing()) {
        // The import flag is cleared before the picker opens, so a refresh while the picker is up
        // does not open a second one.
        m_presenter.setImporting(false);
        // If the control was destroyed meanwhile, the picker falls back to the view.
        QWidget *from = m_importFrom ? m_importFrom.data() : this;
        m_importFrom = nullptr;
        m_importPicker(
            from, [presenter = QPointer<VaultBrowserPresenter>(&m_presenter)](QList<QUrl> urls) {
                if (presenter && !urls.isEmpty())
                    presenter->importPicked(urls);
            });
    }
    if (m_presenter.naming() && !m_namePrompt)
        openNamePrompt();
    // Each dialog is opened when its flag is set and none is tracked, and closed with deleteLater
    // once the flag clears. This may run from inside that dialog's own finished handler.
    if (!m_presenter.naming() && m_namePrompt)
        m_namePrompt->deleteLater();
    if (!m_presenter.deleting().isEmpty() && !m_deleteDialog)
        openDeleteDialog();
    if (m_presenter.deleting().isEmpty() && m_deleteDialog)
        m_deleteDialog->deleteLater();
    if (m_presenter.moving() && !m_moveSheet)
        openMoveSheet();
    if (!m_presenter.moving() && m_moveSheet)
        m_moveSheet->deleteLater();
    // The export sheet has no close-on-flag branch; it goes only through its own finished handler.
    if (m_presenter.exported() && !m_exportSheet)
        openExportSheet();
    if (m_presenter.errorAlertShown() && !m_errorAlert)
        openErrorAlert();
    // The alert's text is kept up to date while the store still reports an error.
    if (m_errorAlert && m_presenter.store().error())
        static_cast<QMessageBox *>(m_errorAlert.data())
            ->setInformativeText(m_presenter.errorAlertText());
    if (m_namePrompt) {
        // The save button is found by the object name set in openNamePrompt, and it follows
        // canSaveName as the user types.
        auto *save = m_namePrompt->findChild<QPushButton *>(QStringLiteral("save"));
        save->setEnabled(m_presenter.canSaveName());
    }
    if (m_deleteDialog)
        m_deleteDialog->findChild<QPushButton *>(QStringLiteral("delete"))
            ->setEnabled(m_presenter.canConfirmDelete());
}

void VaultBrowserView::openNamePrompt()
{
    auto *dialog = new QDialog(this);
    // The pointer is recorded before the dialog opens, so a sync started by the presenter calls
    // below sees it and does not open a second one.
    m_namePrompt = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(m_presenter.namePromptTitle());
    auto *column = new QVBoxLayout(dialog);
    auto *title = new QLabel(m_presenter.namePromptTitle(), dialog);
    VaultUi::setFont(title, 13, 600);
    auto *field = new QLineEdit(m_presenter.name(), dialog);
    field->setAccessibleName(m_presenter.namePromptTitle());
    field->setPlaceholderText(tr8("名称"));
    connect(field, &QLineEdit::textEdited, &m_presenter, &VaultBrowserPresenter::setName);
    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(tr8("取消"), QDialogButtonBox::RejectRole);
    QPushButton *save = buttons->addButton(tr8("保存"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("save"));
    save->setDefault(true);
    column->addWidget(title);
    column->addWidget(field);
    column->addWidget(buttons);
    // Accepting calls saveName without closing the dialog; it goes when the presenter leaves
    // naming and syncDialogs deletes it.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { m_presenter.saveName(); });
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // finished fires for Cancel, Escape and closing the window. closeNamePrompt is called only if
    // naming is still on, so nothing more happens after a save has already ended naming.
    connect(dialog, &QDialog::finished, this, [this] {
        if (m_presenter.naming())
            m_presenter.closeNamePrompt();
    });
    dialog->open();
}

void VaultBrowserView::openDeleteDialog()
{
    auto *box = new QMessageBox(QMessageBox::Warning, m_presenter.deleteTitle(),
                                m_presenter.deleteTitle(), QMessageBox::NoButton, this);
    m_deleteDialog = box;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(tr8("文件夹内的内容也会从本机收藏移除。已发出的分享链接和其他副本不受影响。"));
    QPushButton *remove = box->addButton(tr8("删除"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("delete"));
    box->addButton(tr8("取消"), QMessageBox::RejectRole);
    // Only the delete button confirms; any other way of ending the box reaches the finished
    // handler as a cancel.
    connect(box, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton *button) {
        if (button == remove)
            m_presenter.confirmDelete();
    });
    // After a confirmed delete the presenter's deleting list is expected to be empty, so
    // cancelDelete runs only for a box that was dismissed.
    connect(box, &QDialog::finished, this, [this] {
        if (!m_presenter.deleting().isEmpty())
            m_presenter.cancelDelete();
    });
    box->open();
}

void VaultBrowserView::openErrorAlert()
{
    auto *box = new QMessageBox(QMessageBox::Warning, tr8("操作未完成"), tr8("操作未完成"),
                                QMessageBox::NoButton, this);
    m_errorAlert = box;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(m_presenter.errorAlertText());
    box->addButton(tr8("好"), QMessageBox::RejectRole);
    // The error is dismissed however the alert ends.
    connect(box, &QDialog::finished, this, [this] { m_presenter.dismissError(); });
    box->open();
}

void VaultBrowserView::openMoveSheet()
{
    // The selection is copied, and the same copy is captured for the pick, so the move uses the
    // ids as they were when the sheet opened.
    const VaultMoveSelection selection = *m_presenter.moving();
    auto *presenter = new VaultMovePresenter(m_presenter.store(), selection.ids);
    auto *sheet = new VaultMoveSheet(*presenter, this);
    // Parented to the sheet, the move presenter is destroyed together with the sheet.
    presenter->setParent(sheet);
    m_moveSheet = sheet;
    connect(presenter, &VaultMovePresenter::picked, this,
            [this, selection](std::optional<QUuid> destination) {
                m_presenter.move(selection, destination);
            });
    connect(sheet, &QDialog::finished, this, [this] {
        if (m_presenter.moving())
            m_presenter.closeMoveSheet();
    });
    sheet->open();
}

void VaultBrowserView::openExportSheet()
{
    // The export presenter receives the exported file's path and a copy of the services given to
    // this view, and is parented to the sheet so both go together.
    auto *presenter = new VaultExportPresenter(m_presenter.exported()->path, m_exportServices);
    auto *sheet = new VaultExportSheet(*presenter, this);
    presenter->setParent(sheet);
    m_exportSheet = sheet;
    // The sheet is deleted once it finishes, and dismissExport is then called so that a later
    // exported flag can open a new sheet.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        sheet->deleteLater();
        m_presenter.dismissExport();
    });
    sheet->open();
}

} // namespace wm

#include "moc_vaultbrowserview.cpp"
