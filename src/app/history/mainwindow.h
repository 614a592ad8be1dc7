#pragma once

#include "core/clipboardcapture.h"
#include "core/receivedclip.h"
#include "preview/clipkeyboardcommand.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

namespace wm {

class ClipboardFileImporter;
class ClipPreviewActions;
class CloudHistoryState;
class HistoryCommands;
class HistorySelection;
class ReceiverModel;

// The main window's own state and rules: the sections, the history page with its list, rows,
// context menu, search bar, multi-selection, deletion confirmation and clipboard import notice.
// It keeps only what the window shows transiently; every lasting change goes to the receiver
// model through its setters and the history commands; the selected and ticked clips are the
// history selection's. Emits `changed` after anything it shows may have changed, its own state,
// the model's or the selection's.
class MainWindow : public QObject {
    Q_OBJECT
public:
    struct Services {
        ReceiverModel *model = nullptr;         // required
        HistorySelection *selection = nullptr;  // required
        HistoryCommands *commands = nullptr;    // required
        ClipPreviewActions *preview = nullptr;  // required
        CloudHistoryState *cloud = nullptr;     // required
        ClipboardFileImporter *vault = nullptr; // required
        // Shows the pairing code sheet; none: the empty state's button does nothing when paired.
        std::function<void()> showPairing;
    };
    explicit MainWindow(Services services, QObject *parent = nullptr);

    ReceiverModel &model() const { return *m_s.model; }
    HistorySelection &selection() const { return *m_s.selection; }
    ClipPreviewActions &preview() const { return *m_s.preview; }
    HistoryCommands &commands() const { return *m_s.commands; }
    ClipboardFileImporter &vault() const { return *m_s.vault; }
    bool cloudEnabled() const;

    // ---- sections ------------------------------------------------------------------------------
    enum class Page {
        history,
        favouriteFiles,
        favouriteClips,
        sharing,
        devices,
        onboarding,
        settings
    };
    static const QStringList &sections();
    static QString tabSymbol(const QString &section);
    Page page() const;
    void selectSection(const QString &section);

    static constexpr char savedFilesTab[] = "已存文件";
    static constexpr char savedClipsTab[] = "剪贴板收藏";
    const QString &favoritesSection() const { return m_favoritesSection; }
    void setFavoritesSection(const QString &value);

    // ---- window state --------------------------------------------------------------------------
    bool showHistoryDeletionConfirmation() const { return m_showDeletion; }
    const QSet<QUuid> &pendingHistoryDeletion() const { return m_pendingDeletion; }
    const std::optional<QString> &clipboardImportNotice() const { return m_importNotice; }
    bool showHistorySearch() const { return m_showSearch; }
    bool historySearchFocused() const { return m_searchFocused; }
    void setHistorySearchFocused(bool focused);

    // The visible clip whose id is the selected one; none when the filter hides it.
    std::optional<ReceivedClip> selectedClip() const;

    // ---- keyboard
    // -------------------------------------------------------------------------------- True when
    // handled (the key is then consumed).
    bool handleClipCommand(ClipKeyboardCommand command);

    // ---- search --------------------------------------------------------------------------------
    bool searchBarShown() const;
    void focusHistorySearch();
    void revealHistorySearch(); // a pull past the top: shown, focus unchanged
    void toggleHistorySearch();
    void closeHistorySearch();
    void escapeInSearchField();
    void setSearchText(const QString &text);

    // ---- deletion confirmation -----------------------------------------------------------------
    void requestSelectedHistoryDeletion();
    QString deletionTitle() const;
    QString deletionMessage() const;
    QString deletionConfirmLabel() const;
    void confirmHistoryDeletion();
    void cancelHistoryDeletion();

    // ---- history list header, bars and empty state ---------------------------------------------
    static const QStringList &categories();
    QString categoryMenuLabel() const;
    QString countText() const;
    struct MenuItem {
        QString title;
        QString symbol;
        bool enabled = true;
        bool destructive = false;
        bool checked = false;
        bool separator = false;
        std::function<void()> action;
    };
    QList<MenuItem> categoryMenu() const;
    QList<MenuItem> actionsMenu() const;
    QString selectAllLabel() const;
    bool selectAllEnabled() const;
    QString selectionCountText() const;
    bool deleteSelectedEnabled() const;
    QString deleteSelectedTooltip() const;
    enum class StatusDot { paused, ready, idle };
    StatusDot statusDot() const;
    QString statusText() const;

    struct EmptyState {
        QString title;
        QString symbol;
        QString description;
        std::optional<QString> button;
    };
    EmptyState historyEmptyState() const;
    void connectIPhone(); // the empty state's button

    // ---- rows ----------------------------------------------------------------------------------
    struct RowState {
        bool selectionMarkShown = false;
        bool selectionMarked = false;
        bool highlighted = false;
        bool subtitleShown = false;
        bool saved = false;
        QString infoText; // device · timestamp
        QString timeText; // the timestamp alone, the end of infoText
    };
    RowState historyRow(const ReceivedClip &clip) const;
    void select(const ReceivedClip &clip);
    QList<MenuItem> historyContextMenu(const ReceivedClip &clip);

    // ---- clipboard import notice ---------------------------------------------------------------
    bool importNoticeShown() const;
    QString importNoticeMessage() const;
    bool importOfferShown() const;    // the two buttons
    bool importProgressShown() const; // progress bar and status
    bool importDismissEnabled() const;
    void dismissClipboardImportNotice();
    void sendClipboardFiles();
    void importClipboardFiles();

    // The text shown by the error banner; closing it clears the model's error.
    std::optional<QString> errorText() const;
    void closeErrorBanner();

Q_SIGNALS:
    void changed();
    // The selection moved to a clip: the list scrolls it into view.
    void scrollToClip(const QUuid &id);
    // The search field is to take the keyboard focus (queued after the bar appeared).
    void searchFocusRequested();

private:
    void setShowSearch(bool shown);
    QCoro::Task<> runImport(QList<ClipboardFileCandidate> files);

    Services m_s;
    bool m_showDeletion = false;
    QSet<QUuid> m_pendingDeletion;
    QString m_favoritesSection = QString::fromUtf8(savedFilesTab);
    std::optional<QString> m_importNotice;
    bool m_showSearch = false;
    bool m_searchFocused = false;
};

} // namespace wm
