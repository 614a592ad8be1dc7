/*
 * Holds the history panel's search text, category and selection over the receiver model's clips,
 * and turns keys, clicks and menu choices into calls on the history commands, the preview actions
 * and the panel's close and open-app callbacks. One private filter, passes(), decides what the
 * panel shows: filteredClips(), selectedClip(), countText() and selectFirstMatch() each walk the
 * model's clips through it, so they agree. Every change of search, category, focus or selection
 * emits changed(), and setting the selection to a clip also hands it to the shared
 * HistorySelection and emits scrollRequested() first.
 */
#include "desktop/panels/historypanelpresenter.h"

#include "core/clipboardpayload.h"
#include "core/localizedtext.h"
#include "receiver/historycommands.h"
#include "receiver/receivermodel.h"
#include "receiver/screens/historyselection.h"

namespace wm {

// The category starts at the first key, the one that lets every kind pass; no clip is selected, so
// selectedClip() falls back to the first match.
HistoryPanelPresenter::HistoryPanelPresenter(ReceiverModel &model, HistorySelection &selection,
                                             HistoryCommands &commands, ClipPreviewActions &preview,
                                             Actions actions, QObject *parent)
    : QObject(parent), m_model(model), m_selection(selection), m_commands(commands),
      m_preview(preview), m_actions(std::move(actions)), m_category(categories().first())
{
    // Each of these model changes can alter the cards, the saved mark, the status line or
    // copy-and-close, so all are passed on as changed().
    for (auto signal : {&ReceiverModel::clipsChanged, &ReceiverModel::savedIDsChanged,
                        &ReceiverModel::errorChanged, &ReceiverModel::copiedIDChanged})
        connect(&m_model, signal, this, &HistoryPanelPresenter::changed);
}

const QStringList &HistoryPanelPresenter::categories()
{
    return historyCategoryKeys();
}

QString HistoryPanelPresenter::categoryOf(ClipboardKind kind)
{
    return clipboardKindTitleKey(kind);
}

void HistoryPanelPresenter::setSearch(const QString &text)
{
    // Equal text returns early so the selection is not reset to the first match when nothing
    // changed.
    if (text == m_search)
        return;
    m_search = text;
    selectFirstMatch();
    Q_EMIT changed();
}

void HistoryPanelPresenter::setCategory(const QString &category)
{
    // A chip click clears the search focus even when its chip was already chosen, and still emits
    // changed() so the view takes the focus out of the field.
    m_searchFocused = false;
    if (category != m_category) {
        m_category = category;
        selectFirstMatch();
    }
    Q_EMIT changed();
}

void HistoryPanelPresenter::setSearchFocused(bool focused)
{
    if (focused == m_searchFocused)
        return;
    m_searchFocused = focused;
    Q_EMIT changed();
}

bool HistoryPanelPresenter::passes(const ReceivedClip &clip) const
{
    // The first category lets every kind pass; any other must equal the title key of the clip's
    // kind.
    if (m_category != categories().first() && categoryOf(clip.kind) != m_category)
        return false;
    if (m_search.isEmpty())
        return true;
    // The text searched is title, one space, subtitle; it is never joined: a match lies in one
    // of the two, or spans the joining space, which then is one of the search's own spaces.
    if (clip.title.contains(m_search, Qt::CaseInsensitive) ||
        clip.subtitle.contains(m_search, Qt::CaseInsensitive))
        return true;
    // The spanning case: for each space at index i, the part before it must end the title and the
    // part after must start the subtitle. Example: title "Meeting notes", subtitle "from Mac",
    // search "notes from": the space at 5 splits it into "notes" and "from", so the clip passes
    // though neither string holds the whole search.
    const QStringView search(m_search), title(clip.title), subtitle(clip.subtitle);
    for (qsizetype i = search.indexOf(QLatin1Char(' ')); i >= 0;
         i = search.indexOf(QLatin1Char(' '), i + 1)) {
        const QStringView end = search.left(i), start = search.mid(i + 1);
        // A search with a trailing space, such as "notes ", gives an empty start, which begins any
        // subtitle, so it matches a title ending in "notes".
        if (title.size() >= end.size() && subtitle.size() >= start.size() &&
            title.right(end.size()).compare(end, Qt::CaseInsensitive) == 0 &&
            subtitle.left(start.size()).compare(start, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<ReceivedClip> HistoryPanelPresenter::filteredClips() const
{
    QList<ReceivedClip> result;
    for (const ReceivedClip &clip : m_model.clips()) {
        if (passes(clip))
            result.append(clip);
    }
    return result;
}

std::optional<ReceivedClip> HistoryPanelPresenter::selectedClip() const
{
    // One pass: a passing clip with the selected id wins; otherwise the first passing clip is
    // kept, so a selection hidden by the filter falls back to the first match, and no passing clip
    // gives nothing.
    const ReceivedClip *first = nullptr;
    for (const ReceivedClip &clip : m_model.clips()) {
        if (!passes(clip))
            continue;
        if (m_selectedID && clip.id == *m_selectedID)
            return clip;
        if (!first)
            first = &clip;
    }
    return first ? std::optional(*first) : std::nullopt;
}

void HistoryPanelPresenter::setSelectedID(std::optional<QUuid> id)
{
    // Reselecting the same id stops here, so it neither scrolls the strip nor emits changed().
    if (id == m_selectedID)
        return;
    m_selectedID = id;
    // Only a clip id reaches the shared selection and the scroll; clearing the selection is kept
    // local to the panel.
    if (id) {
        m_selection.setSelectedID(id);
        Q_EMIT scrollRequested(*id);
    }
    Q_EMIT changed();
}

void HistoryPanelPresenter::select(const QUuid &id)
{
    m_searchFocused = false;
    setSelectedID(id);
    // Emitted even when the id was already selected, so the cleared search focus still reaches the
    // view.
    Q_EMIT changed();
}

void HistoryPanelPresenter::selectFirstMatch()
{
    for (const ReceivedClip &clip : m_model.clips()) {
        if (passes(clip)) {
            setSelectedID(clip.id);
            return;
        }
    }
    setSelectedID(std::nullopt);
}

bool HistoryPanelPresenter::handle(ClipKeyboardCommand command)
{
    // Every command acts on selectedClip(), so without an explicit selection the keys act on the
    // first match; false leaves the key unused when there is no clip.
    const std::optional<ReceivedClip> selected = selectedClip();
    switch (command) {
    case ClipKeyboardCommand::copy:
        if (!selected)
            return false;
        m_commands.copy(*selected);
        return true;
    case ClipKeyboardCommand::preview:
        if (!selected)
            return false;
        m_preview.present(*selected);
        return true;
    case ClipKeyboardCommand::previous:
    case ClipKeyboardCommand::next: {
        if (!selected)
            return false;
        const QList<ReceivedClip> clips = filteredClips();
        qsizetype position = -1;
        for (qsizetype i = 0; i < clips.size(); ++i) {
            if (clips[i].id == selected->id) {
                position = i;
                break;
            }
        }
        if (position < 0)
            return false;
        // One step, clamped to the list's ends: at the last of 5 clips, next gives 5, clamped to
        // 4, the same id, which setSelectedID ignores; the key still counts as used.
        position += command == ClipKeyboardCommand::next ? 1 : -1;
        position = std::clamp<qsizetype>(position, 0, clips.size() - 1);
        setSelectedID(clips[position].id);
        return true;
    }
    case ClipKeyboardCommand::activate:
        if (!selected)
            return false;
        copyAndClose(*selected);
        return true;
    case ClipKeyboardCommand::close:
        // Close always counts as used, whether or not a close action was given.
        close();
        return true;
    }
    return false;
}

void HistoryPanelPresenter::copyAndClose(const ReceivedClip &clip)
{
    m_commands.copy(clip);
    // A failed copy leaves an error on the model; the panel then stays open and the status line
    // shows it.
    if (m_model.error())
        return;
    // Closes only when the model records this very clip as the copied one.
    if (m_model.copiedID() == clip.id)
        close();
}

void HistoryPanelPresenter::preview(const ReceivedClip &clip)
{
    m_preview.present(clip);
}

void HistoryPanelPresenter::editCopy(const ReceivedClip &clip)
{
    m_preview.exportAndOpen(clip);
}

void HistoryPanelPresenter::share(const ReceivedClip &clip, QObject *anchor)
{
    m_preview.share(clip, anchor);
}

void HistoryPanelPresenter::toggleSaved(const ReceivedClip &clip)
{
    m_commands.toggleSaved(clip);
}

void HistoryPanelPresenter::remove(const ReceivedClip &clip)
{
    m_commands.deleteClips({clip.id});
}

void HistoryPanelPresenter::close()
{
    // Each action is optional; a missing one makes the call do nothing.
    if (m_actions.close)
        m_actions.close();
}

void HistoryPanelPresenter::openApp()
{
    if (m_actions.openApp)
        m_actions.openApp();
}

bool HistoryPanelPresenter::isSaved(const ReceivedClip &clip) const
{
    return m_model.savedIDs().contains(clip.id);
}

QString HistoryPanelPresenter::countText() const
{
    qsizetype count = 0;
    for (const ReceivedClip &clip : m_model.clips())
        count += passes(clip);
    return LocalizedText(QStringLiteral("{{0}} 项"), {QString::number(count)}).resolved();
}

HistoryPanelPresenter::EmptyState HistoryPanelPresenter::emptyState() const
{
    // Any search text gives the no-results state, even when the history itself is empty.
    if (!m_search.isEmpty())
        return {QStringLiteral("magnifyingglass"), tr8("没有找到内容"), QString()};
    return {QStringLiteral("rectangle.on.rectangle"), tr8("还没有剪贴板历史"),
            tr8("开启即时接力，或从手机分享内容。")};
}

QString HistoryPanelPresenter::statusText() const
{
    // A model error replaces the key hint.
    if (const std::optional<QString> &error = m_model.error())
        return *error;
    return tr8("方向键浏览 · 空格预览 · 回车复制");
}

bool HistoryPanelPresenter::statusIsError() const
{
    return m_model.error().has_value();
}

QList<HistoryPanelPresenter::MenuItem> HistoryPanelPresenter::contextMenu(const ReceivedClip &clip)
{
    // Each action captures the clip by value, so it acts on that card even if the selection moves;
    // the save title is read when the menu is built, and the empty title with no action is the
    // divider.
    return {
        {tr8("复制"), false, [this, clip] { copyAndClose(clip); }},
        {tr8("放大预览"), false, [this, clip] { preview(clip); }},
        {tr8("编辑副本…"), false, [this, clip] { editCopy(clip); }},
        {isSaved(clip) ? tr8("取消收藏") : tr8In("action", "收藏"), false,
         [this, clip] { toggleSaved(clip); }},
        {QString(), false, {}},
        {tr8("删除这条历史"), true, [this, clip] { remove(clip); }},
    };
}

} // namespace wm

#include "moc_historypanelpresenter.cpp"
