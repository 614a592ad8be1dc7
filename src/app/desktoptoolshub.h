#pragma once

#include "app/appneighbours.h"
#include "platform/frontmostapptracker.h"
#include "screenshots/screenshotcompletion.h"
#include "screenshots/screenshotexport.h"

#include <QList>
#include <QPointer>
#include <QProcess>
#include <QRect>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QScreen;

namespace wm::platform {
struct PortalScreenshot;
}

namespace wm {

class ClipImageCache;
class ClipPreviewActions;
class DesktopPanel;
class GlobalShortcuts;
class HistoryCommands;
class HistoryPanelPresenter;
class HistorySelection;
class Preferences;
class QuickShelfPanel;
class ReceiverModel;
class ScreenCapturePermissionController;
class ScreenshotEditorWindow;
class VaultStore;

// The desktop tools: runs the seven desktop actions, shows and hides the floating history panel
// and quick shelf panel on the screen under the pointer (handing the keyboard back to the
// application that was in front), runs window, region and screen captures through the capture
// program and keeps any number of screenshot editor windows. Main thread only.
class DesktopToolsHub : public DesktopToolsService {
    Q_OBJECT
public:
    static constexpr int captureLaunchDelayMs = 250;
    static constexpr int captureResumeDelayMs = 350;
    // A capture program still running after this long is ended and counted as a failure.
    static constexpr int captureTimeLimitMs = 10 * 60 * 1000;
    static QString captureFolderPrefix() { return QStringLiteral("Wrenmantle-Capture-"); }
    static QString captureFileName() { return QStringLiteral("Screenshot.png"); }
    // The capture program's arguments for a capture action, the picture's path last.
    static QStringList captureArguments(DesktopAction action, const QString &path);

    struct Neighbours {
        // The history's model (held weakly: without it the history panel and `send` do nothing).
        ReceiverModel *model = nullptr;
        // The history's selected clip, which the history panel moves (held weakly).
        HistorySelection *selection = nullptr;
        HistoryCommands *commands = nullptr;
        ClipPreviewActions *preview = nullptr;
        ScreenCapturePermissionController *permission = nullptr;
        // Hot keys to install on `configure`; none in tests.
        GlobalShortcuts *shortcuts = nullptr;
        std::shared_ptr<Preferences> preferences;
        VaultStore *vault = nullptr;
        std::shared_ptr<FrontmostAppTracker> frontmost;
        // The capture program (`wrenmantle-capture` beside the application).
        QString captureProgram;
        // Where capture folders are made; empty means platform::privateTemporaryDirectory().
        QString captureParent;
        int captureTimeLimitMs = DesktopToolsHub::captureTimeLimitMs;
        // Captures through the desktop portal's screenshot tool instead of the capture program
        // (Wayland, where no program may read the screen).
        bool capturePortal = false;
        // The quick shelf's content over the one shelf model, and writing its note at once.
        std::function<QWidget *(ShelfActions, QWidget *)> makeShelfContent;
        std::function<void()> flushNote;
        // What each new editor's exports reach (clipboard, vault, share menu).
        std::function<ScreenshotExportServices()> editorExports;
        // The pointer's position on the desktop; QCursor::pos() when not set.
        std::function<QPoint()> pointer;
    };

    explicit DesktopToolsHub(Neighbours neighbours, QObject *parent = nullptr);
    ~DesktopToolsHub() override;

    void configure(std::function<void()> openMain) override;
    void perform(DesktopAction action) override;
    void toggleHistoryPanel() override;
    void toggleShelfPanel() override;
    void flushShelfNote() override;
    QWidget *makeShelfView(ShelfActions actions, QWidget *parent) override;
    void openEditor(const QString &imagePath, const QString &temporaryDirectory) override;
    void capture(DesktopAction action) override;
    void resumeCaptureLater(DesktopAction action) override;

    // Writes the note, orders both panels out and, when asked, gives the keyboard back to the
    // application that was in front before (never to this process, nor to a minimised window).
    void hidePanels(bool restoringFocus);
    // The clip preview, made after the hub (it opens editors through it).
    void setClipPreview(ClipPreviewActions *preview) { m_n.preview = preview; }

    DesktopPanel *historyPanel() const;
    QuickShelfPanel *shelfPanel() const;
    QList<ScreenshotEditorWindow *> editors() const;
    bool captureRunning() const { return m_capture != nullptr; }
    const std::optional<FrontmostApp> &previousApp() const { return m_previousApp; }
    // The screen whose frame holds the pointer, else the primary, else the first.
    QScreen *screenUnderPointer() const;

Q_SIGNALS:
    // After a capture run ended, however it ended.
    void captureEnded(ScreenshotCompletion completion);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retirePanel(QWidget *panel);
    struct CaptureRun;

    // The action run on this hub while it exists, nothing after.
    std::function<void()> weakly(void (DesktopToolsHub::*action)());
    void rememberFrontmostApplication();
    void captureRegion();
    void closePanels();
    void openApplication();
    void runOpenMain();
    void setModelError(std::optional<QString> error);
    // Hides every window of ours, remembering its place, the stacking order of the desktop's
    // windows and which of ours had the keyboard (Qt's active window, else the window in
    // `front`). One that is minimised or on another desktop is not in the picture: it is left
    // as it is.
    void hideOwnWindows(const std::optional<FrontmostApp> &front);
    // Shows them again where they stood without taking the keyboard, and puts them back in the
    // stacking order among the other applications' windows: under a window that was above them,
    // over one that was below.
    void bringBackOwnWindows();
    // Who had the keyboard before an editor or the capture that opened it: another application,
    // or with none, our window.
    struct KeyboardOwner {
        std::optional<FrontmostApp> app;
        QPointer<QWidget> window;
    };
    // Opens an editor that, when it closes with the keyboard, gives it back to `before`.
    void openEditorAfter(const QString &imagePath, const QString &temporaryDirectory,
                         KeyboardOwner before);
    // Who had the keyboard when the capture started: the application then in front; with ours
    // in front, our window that had it, else (a panel had it) the application in front before.
    KeyboardOwner keyboardAtCaptureStart(const std::optional<FrontmostApp> &front) const;
    // Who gets the keyboard when a capture is cancelled: the application remembered in front,
    // as when a panel closes, unless its window is minimised; else who had it at the start.
    KeyboardOwner keyboardAfterCancel() const;
    // Gives the keyboard back to `owner`: to its application, else to its window while that is
    // still shown, each only while its window is not minimised (activating would restore it);
    // otherwise the window manager decides.
    void giveKeyboardBack(const KeyboardOwner &owner);
    // Whether our window is minimised, by Qt's account or by the window manager's (Qt may not
    // have heard of a minimising the window manager did).
    bool minimised(QWidget *window) const;
    // Whether giving the focus back goes to another application (the one remembered in front).
    bool previousAppIsAnother() const;
    // Whether that application can be given the keyboard: its window is not minimised, which
    // activating it would restore.
    bool previousAppTakesKeyboard() const;
    // A hidden window that was closed, finished or deleted meanwhile stays closed.
    void forgetHiddenWindow(QObject *window);
    // Ends the watch hideOwnWindows() put on a hidden window (its close, a dialog's finishing).
    void stopWatchingHiddenWindow(QObject *window);
    QWidget *makeShelfSurface();
    void launchCapture();
    void finishCapture(int exitStatus, bool crashed, bool timedOut);
    void finishPortalCapture(const platform::PortalScreenshot &shot);
    // Opens the editor, or clears up and says why not, for a capture of either kind.
    // A failed capture shows `failure`, or by default the sentence of a capture without a picture.
    void endCapture(const CaptureRun &run, ScreenshotCompletion completion,
                    const QString &failure = QString());

    Neighbours m_n;
    QPointer<ReceiverModel> m_model;
    QPointer<HistorySelection> m_selection;
    std::function<void()> m_openMain;
    std::unique_ptr<ClipImageCache> m_images;
    QPointer<DesktopPanel> m_historyPanel;
    QPointer<HistoryPanelPresenter> m_historyPresenter;
    QPointer<QuickShelfPanel> m_shelfPanel;
    // Panels replaced by a newer one, deleted later (or with the hub, whichever comes first).
    QList<QPointer<QWidget>> m_retiredPanels;
    std::optional<FrontmostApp> m_previousApp;
    std::unique_ptr<CaptureRun> m_capture;
    QList<QPointer<ScreenshotEditorWindow>> m_editors;
    // Our windows hidden while a capture runs, from the bottom of the stack to its top, each
    // with where it stood; every ending of the capture brings back those still open.
    struct HiddenWindow {
        QPointer<QWidget> window;
        QPoint position;
        quint32 id = 0; // its window on the desktop, 0 when it has none
    };
    QList<HiddenWindow> m_hiddenWindows;
    // The desktop's managed windows as they were stacked when ours were hidden, bottom to top.
    QList<quint32> m_stackingBeforeCapture;
    // Our window that had the keyboard when the capture started, if one did.
    QPointer<QWidget> m_activeBeforeCapture;
    // Who had the keyboard when the running capture started.
    KeyboardOwner m_keyboardAtCapture;
};

} // namespace wm
