#pragma once

#include "core/receivedclip.h"
#include "preview/clipkeyboardcommand.h"

#include <QObject>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

namespace wm {

class ClipPreviewActions;
class HistoryCommands;
class HistorySelection;
class ReceiverModel;

// The floating history panel's state and rules over the receiver model: the search text, the
// category chip, the selection with its keyboard commands, copy-and-close, and the texts the
// strip shows. A new one for every showing; nothing here lasts beyond it. A clip chosen here
// becomes the history's selected clip as well.
class HistoryPanelPresenter : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> close;   // hides the panels
        std::function<void()> openApp; // hides them and opens the main window
    };
    HistoryPanelPresenter(ReceiverModel &model, HistorySelection &selection,
                          HistoryCommands &commands, ClipPreviewActions &preview, Actions actions,
                          QObject *parent = nullptr);

    // "全部", "文字", "图片", "链接", "文件": stored untranslated, shown through the title table.
    static const QStringList &categories();
    static QString categoryOf(ClipboardKind kind);

    ReceiverModel &model() const { return m_model; }
    const QString &search() const { return m_search; }
    void setSearch(const QString &text);
    const QString &category() const { return m_category; }
    // A chip click: also takes the focus out of the search field.
    void setCategory(const QString &category);
    bool searchFocused() const { return m_searchFocused; }
    void setSearchFocused(bool focused);
    const std::optional<QUuid> &selectedID() const { return m_selectedID; }

    // The model's clips of the chosen category whose title, a space and subtitle contain the
    // search text (case-insensitive, as typed).
    QList<ReceivedClip> filteredClips() const;
    // The selected clip, else the first of the filtered clips.
    std::optional<ReceivedClip> selectedClip() const;

    // A card click.
    void select(const QUuid &id);
    void selectFirstMatch();
    // One keyboard command; true when it acted (the key is then used up).
    bool handle(ClipKeyboardCommand command);
    // Copies; closes the panel only when the copy took.
    void copyAndClose(const ReceivedClip &clip);
    void preview(const ReceivedClip &clip);
    void editCopy(const ReceivedClip &clip);
    // The share menu anchored under `anchor` (the share button; none: at the pointer).
    void share(const ReceivedClip &clip, QObject *anchor = nullptr);
    void toggleSaved(const ReceivedClip &clip);
    void remove(const ReceivedClip &clip);
    void close();
    void openApp();

    bool isSaved(const ReceivedClip &clip) const;
    QString countText() const;
    struct EmptyState {
        QString symbol;
        QString title;
        QString hint; // empty when there is none
    };
    EmptyState emptyState() const;
    // The hint line, or the model's error (shown in orange) when it has one.
    QString statusText() const;
    bool statusIsError() const;

    struct MenuItem {
        QString title; // empty: a divider
        bool destructive = false;
        std::function<void()> action;
    };
    // The card's menu, acting on that card whether or not it is the selected one.
    QList<MenuItem> contextMenu(const ReceivedClip &clip);

Q_SIGNALS:
    void changed();
    // The selection moved to this clip: the strip brings its card to the centre.
    void scrollRequested(const QUuid &id);

private:
    void setSelectedID(std::optional<QUuid> id);
    bool passes(const ReceivedClip &clip) const;

    ReceiverModel &m_model;
    HistorySelection &m_selection;
    HistoryCommands &m_commands;
    ClipPreviewActions &m_preview;
    Actions m_actions;
    QString m_search;
    QString m_category;
    std::optional<QUuid> m_selectedID;
    bool m_searchFocused = false;
};

} // namespace wm
