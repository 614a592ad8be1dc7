/*
 * Holds the window's transient state (search bar, deletion confirmation, favourites sub-page) and
 * turns section names and keyboard commands into actions on the receiver model, the history
 * selection and the preview. The constructor forwards every relevant model, selection, cloud and
 * importer signal into `changed`, so views re-read all their state from one signal. Keyboard
 * commands act only on the selected clip while it is visible and selection mode is off. Deletion
 * is two-step: a request stores the ticked visible ids, and then either confirm or cancel clears
 * them.
 */
#include "app/history/mainwindow.h"

#include "core/localizedtext.h"
#include "receiver/historycommands.h"
#include "receiver/receivermodel.h"
#include "receiver/screens/historyselection.h"

#include <QTimer>

namespace wm {

MainWindow::MainWindow(Services services, QObject *parent) : QObject(parent), m_s(services)
{
    ReceiverModel *model = m_s.model;
    // Everything the window shows follows these; the list reacts at once when a clip arrives.
    for (auto signal : {&ReceiverModel::loadingChanged, &ReceiverModel::clipsChanged,
                        &ReceiverModel::savedIDsChanged, &ReceiverModel::pausedChanged,
                        &ReceiverModel::localReadyChanged, &ReceiverModel::cloudReadyChanged,
                        &ReceiverModel::errorChanged, &ReceiverModel::copiedIDChanged,
                        &ReceiverModel::searchChanged, &ReceiverModel::categoryChanged,
                        &ReceiverModel::sectionChanged, &ReceiverModel::configurationChanged,
                        &ReceiverModel::clipboardRecordingEnabledChanged,
                        &ReceiverModel::pendingClipboardFilesChanged})
        connect(model, signal, this, &MainWindow::changed);
    HistorySelection *selection = m_s.selection;
    for (auto signal :
         {&HistorySelection::isSelectingHistoryChanged, &HistorySelection::historySelectionChanged})
        connect(selection, signal, this, &MainWindow::changed);
    // A selection change also asks the list to scroll, but only when a clip is selected; clearing
    // the selection just emits `changed`.
    connect(selection, &HistorySelection::selectedIDChanged, this, [this] {
        if (m_s.selection->selectedID())
            Q_EMIT scrollToClip(*m_s.selection->selectedID());
        Q_EMIT changed();
    });
    connect(m_s.cloud, &CloudHistoryState::enabledChanged, this, &MainWindow::changed);
    connect(m_s.vault, &ClipboardFileImporter::stateChanged, this, &MainWindow::changed);
}

bool MainWindow::cloudEnabled() const
{
    return m_s.cloud->enabled();
}

// ---- sections
// ------------------------------------------------------------------------------------

const QStringList &MainWindow::sections()
{
    static const QStringList list = {QStringLiteral("剪贴板"), QStringLiteral("收藏"),
                                     QStringLiteral("分享"), QStringLiteral("设备"),
                                     QStringLiteral("设置")};
    return list;
}

// Any section other than the four named ones, including the clipboard section and unknown names,
// gets the rectangle symbol.
QString MainWindow::tabSymbol(const QString &section)
{
    if (section == QStringLiteral("收藏"))
        return QStringLiteral("bookmark");
    if (section == QStringLiteral("分享"))
        return QStringLiteral("square.and.arrow.up");
    if (section == QStringLiteral("设备"))
        return QStringLiteral("laptopcomputer.and.iphone");
    if (section == QStringLiteral("设置"))
        return QStringLiteral("slider.horizontal.3");
    return QStringLiteral("rectangle.on.rectangle");
}

MainWindow::Page MainWindow::page() const
{
    const QString &section = m_s.model->section();
    if (section == QStringLiteral("分享"))
        return Page::sharing;
    if (section == QStringLiteral("设置"))
        return Page::settings;
    // An unpaired device section shows onboarding instead of the device list.
    if (section == QStringLiteral("设备"))
        return m_s.model->isPaired() ? Page::devices : Page::onboarding;
    // Any favourites sub-page value other than the saved-files tab name, not only the saved-clips
    // one, selects the clip favourites page.
    if (section == QStringLiteral("收藏"))
        return m_favoritesSection == QString::fromUtf8(savedFilesTab) ? Page::favouriteFiles
                                                                      : Page::favouriteClips;
    return Page::history;
}

void MainWindow::selectSection(const QString &section)
{
    m_s.model->setSection(section);
}

void MainWindow::setFavoritesSection(const QString &value)
{
    if (m_favoritesSection == value)
        return;
    m_favoritesSection = value;
    Q_EMIT changed();
}

void MainWindow::setHistorySearchFocused(bool focused)
{
    if (m_searchFocused == focused)
        return;
    m_searchFocused = focused;
    Q_EMIT changed();
}

// A linear scan over the visible clips, so a selected id hidden by the search or category filter
// yields none.
std::optional<ReceivedClip> MainWindow::selectedClip() const
{
    const std::optional<QUuid> &id = m_s.selection->selectedID();
    if (!id)
        return std::nullopt;
    for (const ReceivedClip &clip : m_s.model->visibleClips()) {
        if (clip.id == *id)
            return clip;
    }
    return std::nullopt;
}

// ---- keyboard
// --------------------------------------------------------------------------------------

bool MainWindow::handleClipCommand(ClipKeyboardCommand command)
{
    // In selection mode the keys belong to ticking, so nothing is handled and the key passes on.
    if (m_s.selection->isSelectingHistory())
        return false;
    const std::optional<ReceivedClip> clip = selectedClip();
    if (!clip)
        return false;
    switch (command) {
    case ClipKeyboardCommand::copy:
        m_s.commands->copy(*clip);
        return true;
    case ClipKeyboardCommand::preview:
    case ClipKeyboardCommand::activate:
        m_s.preview->present(*clip);
        return true;
    case ClipKeyboardCommand::previous:
    case ClipKeyboardCommand::next: {
        // Looks up the selected clip's position in the visible list, then steps one either way.
        const QList<ReceivedClip> visible = m_s.model->visibleClips();
        qsizetype index = -1;
        for (qsizetype i = 0; i < visible.size(); ++i) {
            if (visible[i].id == clip->id)
                index = i;
        }
        if (index < 0)
            return false;
        index += command == ClipKeyboardCommand::previous ? -1 : 1;
        // Example: the first clip with `previous` gives index -1, which is clamped to 0; that is
        // the same id, so the selection is not reset, yet true is still returned.
        index = std::clamp<qsizetype>(index, 0, visible.size() - 1);
        // At either end the selection stays and the key is still consumed.
        if (visible[index].id != clip->id)
            m_s.selection->setSelectedID(visible[index].id);
        return true;
    }
    // Close is never handled here, so the key reaches whoever handles it next.
    case ClipKeyboardCommand::close:
        return false;
    }
    return false;
}

// ---- search
// ----------------------------------------------------------------------------------------

void MainWindow::setShowSearch(bool shown)
{
    if (m_showSearch == shown)
        return;
    m_showSearch = shown;
    Q_EMIT changed();
}

bool MainWindow::searchBarShown() const
{
    // The bar stays up while a search text is set, even when the local flag is off.
    return m_showSearch || !m_s.model->search().isEmpty();
}

void MainWindow::focusHistorySearch()
{
    setShowSearch(true);
    // The field exists only after the bar was laid out: hand the focus over on the next turn.
    QTimer::singleShot(0, this, [this] {
        setHistorySearchFocused(true);
        Q_EMIT searchFocusRequested();
    });
}

void MainWindow::revealHistorySearch()
{
    setShowSearch(true);
}

void MainWindow::toggleHistorySearch()
{
    // Hides the bar only when it is shown and empty; when hidden, or showing a non-empty search,
    // it shows it and takes the focus.
    if (m_showSearch && m_s.model->search().isEmpty()) {
        setShowSearch(false);
        setHistorySearchFocused(false);
        return;
    }
    focusHistorySearch();
}

void MainWindow::closeHistorySearch()
{
    // Clearing the text first matters: with text left, `searchBarShown` would keep the bar
    // visible.
    m_s.model->setSearch(QString());
    setShowSearch(false);
    setHistorySearchFocused(false);
}

// The first Escape clears a non-empty search and keeps the bar; a second Escape on an empty field
// hides it and drops the focus flag.
void MainWindow::escapeInSearchField()
{
    if (!m_s.model->search().isEmpty()) {
        m_s.model->setSearch(QString());
        return;
    }
    setShowSearch(false);
    setHistorySearchFocused(false);
}

void MainWindow::setSearchText(const QString &text)
{
    // Skips the model setter when the text is unchanged, so echoing the field back does not
    // re-filter.
    if (m_s.model->search() != text)
        m_s.model->setSearch(text);
}

// ---- deletion confirmation
// -------------------------------------------------------------------------

void MainWindow::requestSelectedHistoryDeletion()
{
    // Only ticked clips that are still visible are kept, so ticks hidden by the current filter are
    // never deleted. With none left, no confirmation is shown, but `changed` still fires.
    QSet<QUuid> ids;
    const QSet<QUuid> &selection = m_s.selection->historySelection();
    for (const ReceivedClip &clip : m_s.model->visibleClips()) {
        if (selection.contains(clip.id))
            ids.insert(clip.id);
    }
    m_pendingDeletion = ids;
    m_showDeletion = !ids.isEmpty();
    Q_EMIT changed();
}

QString MainWindow::deletionTitle() const
{
    return LocalizedText(QStringLiteral("删除这 {{0}} 条历史？"),
                           {QString::number(m_pendingDeletion.size())})
        .resolved();
}

QString MainWindow::deletionMessage() const
{
    // The wording depends on whether cloud sync is on at the moment the dialog reads it.
    if (cloudEnabled())
        return tr8("这次删除将同步到同一 iCloud 账号的历史。已发送的内容和系统剪贴板会保留。");
    return tr8("从本机历史移除。若之后开启 iCloud 同步，也会同步这次删除。已接收的文件会保留。");
}

QString MainWindow::deletionConfirmLabel() const
{
    return LocalizedText(QStringLiteral("删除 {{0}} 条历史"),
                           {QString::number(m_pendingDeletion.size())})
        .resolved();
}

void MainWindow::confirmHistoryDeletion()
{
    // The pending set is copied and cleared before the command runs, so anything reacting to the
    // deletion already sees no pending confirmation.
    const QSet<QUuid> ids = m_pendingDeletion;
    m_pendingDeletion.clear();
    m_showDeletion = false;
    if (!ids.isEmpty())
        m_s.commands->deleteClips(ids);
    Q_EMIT changed();
}

void MainWindow::cancelHistoryDeletion()
{
    m_pendingDeletion.clear();
    m_showDeletion = false;
    Q_EMIT changed();
}

// ---- error banner
// ----------------------------------------------------------------------------------

std::optional<QString> MainWindow::errorText() const
{
    return m_s.model->error();
}

// Clearing the model's error hides the banner through the model's `errorChanged`, which the
// constructor forwards to `changed`.
void MainWindow::closeErrorBanner()
{
    m_s.model->setError(std::nullopt);
}

} // namespace wm

#include "moc_mainwindow.cpp"
