/*
 * Builds the history page and its favourites variant: an optional header (tab strip and header
 * tools) above a splitter with the HistoryColumn and a stack showing either the clip preview or an
 * empty state. FavouritesTabStrip and HistoryPage both redraw on the window's changed signal. The
 * strip checks and styles the tab matching favoritesSection. The page gives the selected clip to
 * the preview presenter, picks the stack's page, and keeps one window-modal deletion dialog in
 * step with the window's confirmation flag. Key commands inside the split view go through a
 * ClipKeyboardScope to the window.
 */
#include "app/history/historypage.h"

#include "app/history/clippreviewpresenter.h"
#include "app/history/clippreviewwidget.h"
#include "app/history/historycolumn.h"
#include "app/history/historylistview.h"
#include "app/history/mainwindow.h"
#include "core/localizedtext.h"
#include "desktop/ui/historysearchrevealscope.h"
#include "preview/clipkeyboardscope.h"
#include "receiver/receivermodel.h"
#include "settings/themecolors.h"
#include "ui/clipimagecache.h"
#include "ui/tabaccessibility.h"
#include "ui/viewenvironment.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace wm {

FavouritesTabStrip::FavouritesTabStrip(MainWindow &window, QWidget *parent)
    : QWidget(parent), m_window(window)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    // Each tab's name serves twice: translated for its label, and stored raw as tabName to compare
    // with favoritesSection.
    for (const char *name : {MainWindow::savedFilesTab, MainWindow::savedClipsTab}) {
        auto *tab = new QPushButton(tr8(name), this);
        tab->setFlat(true);
        tab->setFixedHeight(28);
        // Checked while chosen, which assistive tools read as the selected tab.
        tab->setCheckable(true);
        // Auto-exclusive makes the sibling checkable tabs behave like radio buttons.
        tab->setAutoExclusive(true);
        TabAccessibility::markAsTab(tab);
        tab->setProperty("tabName", QString::fromUtf8(name));
        // A click only tells the window; the checked state and look come back through refresh
        // after changed.
        connect(tab, &QPushButton::clicked, this,
                [this, name] { m_window.setFavoritesSection(QString::fromUtf8(name)); });
        row->addWidget(tab);
    }
    ViewEnvironment::followTheme(this);
    connect(&m_window, &MainWindow::changed, this, &FavouritesTabStrip::refresh);
    refresh();
}

void FavouritesTabStrip::refresh()
{
    const ColorScheme scheme = ViewEnvironment::colorScheme(this);
    QColor wash = ViewEnvironment::primaryLabel(scheme);
    wash.setAlphaF(0.065);
    // The strip's push buttons are the tabs created in its constructor.
    for (QPushButton *tab : findChildren<QPushButton *>()) {
        const bool selected = tab->property("tabName").toString() == m_window.favoritesSection();
        tab->setChecked(selected);
        QFont font = tab->font();
        font.setPointSizeF(12);
        font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        tab->setFont(font);
        // Colours go into the style sheet as #AARRGGBB text, so the wash keeps its 0.065 alpha.
        tab->setStyleSheet(
            QStringLiteral(
                "QPushButton { padding: 0 10px; border-radius: 7px; color: %1; background: %2; }")
                .arg((selected ? ViewEnvironment::primaryLabel(scheme)
                               : ViewEnvironment::secondaryLabel(scheme))
                         .name(QColor::HexArgb),
                     selected ? wash.name(QColor::HexArgb) : QStringLiteral("transparent")));
    }
}

HistoryPage::HistoryPage(MainWindow &window, ClipImageCache &images, bool favourites,
                         QWidget *parent)
    : QWidget(parent), m_window(window), m_preview(new ClipPreviewPresenter(window, images, this))
{
    images.releaseWhenHidden(this);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    if (favourites)
        page->addWidget(buildFavouritesHeader());

    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(1);
    m_column = new HistoryColumn(window, images, m_split);
    m_column->setMaximumWidth(350); // its minimum follows its content (minimumSizeHint)
    m_right = new QStackedWidget(m_split);
    m_right->setMinimumWidth(370);
    m_previewWidget = new ClipPreviewWidget(*m_preview, m_right);
    m_empty = new HistoryEmptyStateWidget(window, m_right);
    m_right->addWidget(m_previewWidget);
    m_right->addWidget(m_empty);
    m_split->addWidget(m_column);
    m_split->addWidget(m_right);
    // The column keeps its width when the window resizes and the right side takes the rest. The
    // initial 285 and 700 are then held within each side's minimum and maximum.
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({285, 700});
    page->addWidget(m_split, 1);

    // The keys belong to the history after a click inside the split view, or once Tab brought
    // the focus to the list, until a click elsewhere in the window or Tab to another control.
    m_keys = new ClipKeyboardScope(m_split, false, [this](ClipKeyboardCommand command) {
        return m_window.handleClipCommand(command);
    });
    // Tab into the list is what activates the key scope.
    m_keys->setFocusEntry(m_column->list());
    // Ctrl+F focuses the search; a pull past the top of the list shows it.
    new HistorySearchRevealScope(
        m_column->list(), [this] { m_window.revealHistorySearch(); },
        [this] { m_window.focusHistorySearch(); });
    ViewEnvironment::followTheme(this);
    connect(&m_window, &MainWindow::changed, this, &HistoryPage::refresh);
    refresh();
}

HistoryPage::~HistoryPage() = default;

bool HistoryPage::keyboardActive() const
{
    return m_keys->isActive();
}

QWidget *HistoryPage::buildFavouritesHeader()
{
    auto *header = new QWidget(this);
    header->setFixedHeight(42);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(18, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new FavouritesTabStrip(m_window, header));
    row->addStretch(1);
    auto *tools = new QWidget(header);
    tools->setFixedSize(285, 40);
    auto *toolsRow = new QHBoxLayout(tools);
    toolsRow->setContentsMargins(12, 0, 12, 0);
    toolsRow->addWidget(new HistoryHeaderTools(m_window, tools));
    row->addWidget(tools);
    return header;
}

void HistoryPage::refresh()
{
    const std::optional<ReceivedClip> clip = m_window.selectedClip();
    // The presenter gets the clip before the stack switches, so the preview never shows stale
    // content.
    m_preview->setClip(clip);
    m_right->setCurrentWidget(clip ? static_cast<QWidget *>(m_previewWidget) : m_empty);
    syncDeletionDialog();
}

void HistoryPage::syncDeletionDialog()
{
    // A hidden page opens no dialog.
    if (!isVisible())
        return;
    if (!m_window.showHistoryDeletionConfirmation()) {
        if (m_deletion)
            m_deletion->close();
        return;
    }
    // This check keeps a single dialog open across repeated refreshes.
    if (m_deletion)
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, m_window.deletionTitle(),
                                m_window.deletionTitle(), QMessageBox::NoButton, window());
    box->setInformativeText(m_window.deletionMessage());
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal and opened with open(), so it blocks only its window and does not block this
    // call.
    box->setWindowModality(Qt::WindowModal);
    QPushButton *remove =
        box->addButton(m_window.deletionConfirmLabel(), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(tr8("取消"), QMessageBox::RejectRole);
    // Cancel is the default, so Return does not delete.
    box->setDefaultButton(cancel);
    // The finished signal fires for every close, including the one from syncDeletionDialog.
    // Cancelling only while the window still asks avoids cancelling a request the window has
    // already ended.
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        // Either action (or closing) ends the dialog; only the destructive one deletes.
        if (box->clickedButton() == remove)
            m_window.confirmHistoryDeletion();
        else if (m_window.showHistoryDeletionConfirmation())
            m_window.cancelHistoryDeletion();
    });
    m_deletion = box;
    box->open();
}

} // namespace wm

#include "moc_historypage.cpp"
