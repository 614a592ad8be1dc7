/*
 * Derives what the history list shows from the receiver model and history selection: header and
 * bottom-bar labels, the category and actions menus, each row's flags, the empty state, and the
 * clipboard import notice. Menus are built as `MenuItem` lists whose actions are closures
 * capturing the services' pointers and the clip by value, so they can run after the builder
 * returns. The one piece of state kept here is the import outcome, set by a coroutine after the
 * importer finishes and cleared when the notice is dismissed.
 */
#include "app/history/mainwindow.h"
#include "receiver/historycommands.h"

#include "core/apperror.h"
#include "core/displaytext.h"
#include "core/errordescription.h"
#include "core/historytimestamp.h"
#include "core/localizedtext.h"
#include "receiver/receivermodel.h"
#include "receiver/screens/historyselection.h"
#include "settings/localizedtitle.h"

namespace wm {

// ---- header
// ----------------------------------------------------------------------------------------

const QStringList &MainWindow::categories()
{
    return historyCategoryKeys();
}

QString MainWindow::categoryMenuLabel() const
{
    const QString &category = m_s.model->category();
    // The all-categories key gets its own menu label instead of its localized title.
    if (category == QStringLiteral("全部"))
        return tr8("所有记录");
    return LocalizedTitle::title(category);
}

QString MainWindow::countText() const
{
    return LocalizedText(QStringLiteral("{{0}} 项"),
                           {QString::number(m_s.model->visibleClips().size())})
        .resolved();
}

QList<MainWindow::MenuItem> MainWindow::categoryMenu() const
{
    QList<MenuItem> items;
    for (const QString &category : categories()) {
        MenuItem item;
        item.title = LocalizedTitle::title(category);
        item.checked = category == m_s.model->category();
        item.symbol = item.checked ? QStringLiteral("checkmark") : QString();
        // Captures the model pointer and the category by value, so the item stays usable after the
        // list is returned.
        item.action = [model = m_s.model, category] { model->setCategory(category); };
        items.append(item);
    }
    return items;
}

QList<MainWindow::MenuItem> MainWindow::actionsMenu() const
{
    const bool selecting = m_s.selection->isSelectingHistory();
    const bool anyVisible = !m_s.model->visibleClips().isEmpty();
    QList<MenuItem> items;
    MenuItem mode;
    mode.title = selecting ? tr8("完成选择") : tr8("选择项目");
    mode.symbol = QStringLiteral("checkmark.circle");
    // While selecting, the item stays enabled so the mode can be left even with no visible clips;
    // otherwise entering it needs at least one visible clip.
    mode.enabled = selecting || anyVisible;
    mode.action = [selection = m_s.selection] { selection->toggleHistorySelectionMode(); };
    items.append(mode);
    // The select-all item appears only in selection mode, with its label flipping once every
    // visible clip is ticked.
    if (selecting) {
        MenuItem all;
        all.title = selectAllLabel();
        all.enabled = anyVisible;
        all.action = [selection = m_s.selection] { selection->toggleSelectAllVisible(); };
        items.append(all);
    }
    MenuItem divider;
    divider.separator = true;
    items.append(divider);
    MenuItem send;
    send.title = tr8("设备发送任务");
    send.symbol = QStringLiteral("arrow.up.forward.app");
    send.action = [model = m_s.model] { model->setShowDeviceSend(true); };
    items.append(send);
    return items;
}

// ---- bottom bars
// -----------------------------------------------------------------------------------

QString MainWindow::selectAllLabel() const
{
    return m_s.selection->allVisibleClipsSelected() ? tr8("取消全选") : tr8("全选");
}

bool MainWindow::selectAllEnabled() const
{
    return !m_s.model->visibleClips().isEmpty();
}

QString MainWindow::selectionCountText() const
{
    return LocalizedText(QStringLiteral("已选 {{0}} 项"),
                         {QString::number(m_s.selection->selectedHistoryCount())})
        .resolved();
}

bool MainWindow::deleteSelectedEnabled() const
{
    return m_s.selection->selectedHistoryCount() > 0;
}

QString MainWindow::deleteSelectedTooltip() const
{
    return cloudEnabled() ? tr8("删除会同步至 iCloud") : tr8("删除本机历史");
}

MainWindow::StatusDot MainWindow::statusDot() const
{
    // Paused wins over ready: a paused receiver shows the paused dot even if local or cloud is
    // ready.
    if (m_s.model->paused())
        return StatusDot::paused;
    if (m_s.model->localReady() || m_s.model->cloudReady())
        return StatusDot::ready;
    return StatusDot::idle;
}

QString MainWindow::statusText() const
{
    return m_s.model->statusText().resolved();
}

// ---- empty state
// -----------------------------------------------------------------------------------

MainWindow::EmptyState MainWindow::historyEmptyState() const
{
    const QString ready = tr8("准备接收");
    const QString symbol = QStringLiteral("square.on.square");
    // Checked in order: an active search, the favourites section, clipboard recording on, then the
    // default. Only the last two offer the connect button.
    if (!m_s.model->search().isEmpty())
        return {tr8("没有找到内容"), QStringLiteral("magnifyingglass"),
                tr8("试试其他关键词或内容类型。"), std::nullopt};
    if (m_s.model->section() == QStringLiteral("收藏"))
        return {ready, symbol, tr8("收藏常用内容，随时再次复制。"), std::nullopt};
    if (m_s.model->clipboardRecordingEnabled())
        return {ready, symbol,
                tr8("复制 Mac 上的内容后，会记录并发送到已配对设备。\n手机打开 Wrenmantle "
                    "接收后，在 App 内复制。"),
                tr8("连接 iPhone")};
    return {ready, symbol,
            tr8("在 iPhone 分享菜单选择「复制到 Wrenmantle」，Mac 收到后直接 ⌘V。\n也可以使用 "
                "Mac 系统服务「发送到我的设备」。"),
            tr8("连接 iPhone")};
}

void MainWindow::connectIPhone()
{
    // When paired, the button opens the pairing sheet if one was provided and otherwise does
    // nothing; when unpaired it switches to the devices section, which `page` maps to onboarding.
    if (m_s.model->isPaired()) {
        if (m_s.showPairing)
            m_s.showPairing();
    } else
        m_s.model->setSection(QStringLiteral("设备"));
}

// ---- rows
// ------------------------------------------------------------------------------------------

MainWindow::RowState MainWindow::historyRow(const ReceivedClip &clip) const
{
    RowState row;
    const bool selecting = m_s.selection->isSelectingHistory();
    row.selectionMarkShown = selecting;
    row.selectionMarked = selecting && m_s.selection->historySelection().contains(clip.id);
    // In selection mode the highlight follows the tick; otherwise it follows the selected clip,
    // which counts only while visible.
    if (selecting) {
        row.highlighted = row.selectionMarked;
    } else {
        const std::optional<ReceivedClip> selected = selectedClip();
        row.highlighted = selected && selected->id == clip.id;
    }
    row.subtitleShown = clip.kind == ClipboardKind::Image || clip.kind == ClipboardKind::File;
    row.saved = m_s.model->savedIDs().contains(clip.id);
    row.timeText = HistoryTimestamp::text(clip.createdAt);
    // The device name is shortened to the display line length before the timestamp is appended.
    row.infoText = displaytext::cut(clip.sourceDevice, displaytext::line) + QStringLiteral(" · ") +
                   row.timeText;
    return row;
}

void MainWindow::select(const ReceivedClip &clip)
{
    // A click toggles the tick in selection mode and otherwise moves the single selection.
    if (m_s.selection->isSelectingHistory())
        m_s.selection->toggleSelection(clip.id);
    else
        m_s.selection->setSelectedID(clip.id);
}

QList<MainWindow::MenuItem> MainWindow::historyContextMenu(const ReceivedClip &clip)
{
    HistoryCommands *commands = m_s.commands;
    ClipPreviewActions *preview = m_s.preview;
    QList<MenuItem> items;
    auto add = [&items](QString title, std::function<void()> action, bool destructive = false) {
        MenuItem item;
        item.title = std::move(title);
        item.action = std::move(action);
        item.destructive = destructive;
        items.append(item);
    };
    add(tr8("复制"), [commands, clip] { commands->copy(clip); });
    add(tr8("放大预览"), [preview, clip] { preview->present(clip); });
    if (preview->canEdit(clip))
        add(tr8("编辑图片"), [preview, clip] { preview->editImage(clip); });
    add(tr8("导出并打开…"), [preview, clip] { preview->exportAndOpen(clip); });
    const bool saved = m_s.model->savedIDs().contains(clip.id);
    add(saved ? tr8("取消收藏") : tr8In("action", "收藏"),
        [commands, clip] { commands->toggleSaved(clip); });
    MenuItem divider;
    divider.separator = true;
    items.append(divider);
    const int count = m_s.selection->selectedHistoryCount();
    // The bulk item, which goes through the confirmation, appears only in selection mode when this
    // clip is ticked and at least two are ticked. Otherwise the single-clip item deletes at once,
    // with no confirmation.
    if (m_s.selection->isSelectingHistory() &&
        m_s.selection->historySelection().contains(clip.id) && count >= 2) {
        add(
            LocalizedText(QStringLiteral("删除所选 {{0}} 项历史"), {QString::number(count)})
                .resolved(),
            [this] { requestSelectedHistoryDeletion(); }, true);
    } else {
        add(
            tr8("删除这条历史"), [commands, id = clip.id] { commands->deleteClips({id}); }, true);
    }
    return items;
}

// ---- clipboard import notice
// -----------------------------------------------------------------------

bool MainWindow::importNoticeShown() const
{
    // The notice stays up after the pending files are cleared as long as an import outcome message
    // is stored.
    return !m_s.model->pendingClipboardFiles().isEmpty() || m_importNotice.has_value();
}

QString MainWindow::importNoticeMessage() const
{
    // A stored outcome takes precedence over the pending-file count.
    if (m_importNotice)
        return *m_importNotice;
    return LocalizedText(QStringLiteral("{{0}} 个文件或文件夹可导入收藏"),
                           {QString::number(m_s.model->pendingClipboardFiles().size())})
        .resolved();
}

bool MainWindow::importOfferShown() const
{
    // The offer buttons hide while the importer is busy, and the progress bar shows instead.
    return !m_s.vault->isBusy() && !m_s.model->pendingClipboardFiles().isEmpty();
}

bool MainWindow::importProgressShown() const
{
    return m_s.vault->isBusy();
}

bool MainWindow::importDismissEnabled() const
{
    return !m_s.vault->isBusy();
}

void MainWindow::dismissClipboardImportNotice()
{
    // Clears both the pending files and any outcome; with either left, `importNoticeShown` would
    // stay true.
    m_s.commands->clearPendingClipboardFiles();
    m_importNotice.reset();
    Q_EMIT changed();
}

void MainWindow::sendClipboardFiles()
{
    m_s.model->setShowDeviceSend(true);
}

void MainWindow::importClipboardFiles()
{
    // The returned task is not awaited; the coroutine runs on by itself and reports through
    // `m_importNotice` and `changed`.
    runImport(m_s.model->pendingClipboardFiles());
}

QCoro::Task<> MainWindow::runImport(QList<ClipboardFileCandidate> files)
{
    // The importer pointer is copied and a guard taken before suspending, because the window may
    // be destroyed while the save is awaited.
    QPointer<MainWindow> self(this);
    ClipboardFileImporter *vault = m_s.vault;
    std::optional<QString> outcome;
    bool saved = false;
    try {
        QCoro::Task<int> saving = vault->save(std::move(files));
        const int count = co_await saving;
        saved = true;
        outcome =
            LocalizedText(QStringLiteral("已将 {{0}} 项保存到收藏"), {QString::number(count)})
                .resolved();
    } catch (const AppError &error) {
        // Each failure becomes the notice text. `saved` stays false, so the pending files remain
        // and the offer shows again once the importer is no longer busy.
        outcome = error.message();
    } catch (const std::exception &error) {
        outcome = errorDescription(error);
    }
    // If the window was destroyed during the save, the outcome is dropped and nothing of it is
    // touched.
    if (!self)
        co_return;
    if (saved)
        m_s.commands->clearPendingClipboardFiles();
    m_importNotice = outcome;
    Q_EMIT changed();
}

} // namespace wm
