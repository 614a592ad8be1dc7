#pragma once

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace wm {

class Pasteboard;
class Preferences;
class QuickShelfModel;
class QuickShelfResizeGrip;

// The header's three buttons.
struct QuickShelfActions {
    std::function<void()> openApplication;
    std::function<void()> capture;
    std::function<void()> close;
};

// Asks the user for files and folders (several at once) and hands the chosen ones to `chosen`;
// cancelling calls nothing. `parent` is the control that asked (the drop zone's button).
using ChooseShelfFiles =
    std::function<void(QWidget *parent, std::function<void(const QList<QUrl> &)> chosen)>;

// What the shelf view works with besides its model.
struct QuickShelfViewEnvironment {
    Pasteboard *pasteboard = nullptr;         // required: "复制"
    std::shared_ptr<Preferences> preferences; // the logo's style
    ChooseShelfFiles chooseFiles;             // empty: chooseWithDialog
};

// The shelf itself: header, drop zone, progress, the note with its state and actions, the
// newest favourites and the last notice. It reads the model and the vault and calls the model;
// it only copies the note to the clipboard and asks for files itself. Whenever it is hidden or
// closed (not minimised) the note is written at once.
class QuickShelfView : public QWidget {
    Q_OBJECT
public:
    QuickShelfView(QuickShelfModel &model, QuickShelfViewEnvironment environment,
                   QuickShelfActions actions, QWidget *parent = nullptr);

    // Puts the note on the clipboard as its only content (the "复制" button).
    void copyNote();
    // Opens the chooser (the drop zone's click).
    void chooseFiles();

    // The desktop's own open dialog through its portal, for files or for folders as a small menu
    // asks first, where the session offers one that picks folders; otherwise a non-native file
    // dialog that accepts files and folders together. Several at once either way.
    static void chooseWithDialog(QWidget *parent,
                                 std::function<void(const QList<QUrl> &)> chosen);

protected:
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildDropZone();
    QWidget *buildNoteHeader();
    QWidget *buildNoteActions();
    void applyTheme();
    void refresh();
    void refreshFavourites();
    void showNote();
    bool anyBusy() const;

    QuickShelfModel &m_model;
    QuickShelfViewEnvironment m_env;
    QuickShelfActions m_actions;
    QWidget *m_dropZone = nullptr;
    QPushButton *m_dropButton = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_savedState = nullptr;
    QPlainTextEdit *m_editor = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_saveToVault = nullptr;
    QVBoxLayout *m_favourites = nullptr;
    QLabel *m_notice = nullptr;
    QList<std::pair<QAbstractButton *, QString>> m_headerSymbols; // with their symbols' names
    QLabel *m_dropTray = nullptr;
    QLabel *m_dropPlus = nullptr;
    QList<QWidget *> m_themed;      // secondary text
    QList<QWidget *> m_primaryText; // text on style-sheet buttons
    bool m_showingNote = false;
};

// The container the shelf is shown in: the page background with rounded corners and a hairline
// border; in the floating panel also the resize grip in the bottom right corner and 12 points
// of room below the content.
class QuickShelfSurface : public QWidget {
    Q_OBJECT
public:
    explicit QuickShelfSurface(bool showsResizeHandle, QWidget *parent = nullptr);
    // What the surface shows, stretched over it (above the grip's room in the panel).
    void setContent(QWidget *content);
    QuickShelfResizeGrip *grip() const { return m_grip; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_rounded;
    QVBoxLayout *m_layout = nullptr;
    QuickShelfResizeGrip *m_grip = nullptr;
};

// The shelf as the floating panel shows it (`inPanel`: a scrolling shelf on the surface with
// its grip) or as the tray window's first rows (the shelf alone on the page background; the
// window scrolls it with its own rows).
QWidget *makeQuickShelfView(QuickShelfModel &model, QuickShelfViewEnvironment environment,
                            QuickShelfActions actions, bool inPanel, QWidget *parent);

} // namespace wm
