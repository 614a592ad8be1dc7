#include "app/desktoptoolshub.h"

#include "core/localizedtext.h"
#include "desktop/globalshortcuts.h"
#include "desktop/panels/desktoppanel.h"
#include "desktop/panels/historypanelpresenter.h"
#include "desktop/panels/historypanelview.h"
#include "desktop/panels/quickshelfpanel.h"
#include "desktop/shelfpanelgeometry.h"
#include "platform/appfolders.h"
#include "platform/portalscreenshot.h"
#include "receiver/receivermodel.h"
#include "receiver/screens/historyselection.h"
#include "screenshots/screencapturepermissioncontroller.h"
#include "screenshots/ui/screenshoteditorwindow.h"
#include "ui/clipimagecache.h"
#include "ui/pagescroll.h"
#include "ui/resolvedappearance.h"
#include "ui/workspaceglass.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <limits>
#include <sys/stat.h>
#include <utility>

namespace wm {

namespace G = ShelfPanelGeometry;

struct DesktopToolsHub::CaptureRun {
    DesktopAction action;
    QString folder;
    QString imagePath;
    QPointer<QProcess> process;
    QTimer limit;
    bool timedOut = false;
};

namespace {

// Keeps the shelf's resize grip over the lower right corner of its surface, above the content:
// a row of its own under the content would show as a band of the glass.
class CornerGrip : public QObject {
public:
    static constexpr int margin = 4; // from the surface's right and bottom edges

    CornerGrip(QWidget *grip, QWidget *surface) : QObject(grip), m_grip(grip)
    {
        surface->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            auto *surface = static_cast<QWidget *>(watched);
            m_grip->move(surface->width() - margin - m_grip->width(),
                         surface->height() - margin - m_grip->height());
            m_grip->raise();
        }
        return false;
    }

private:
    QWidget *m_grip;
};

double primaryHeight()
{
    QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().height() : 0;
}

void removeFolder(const QString &folder)
{
    if (!folder.isEmpty())
        QDir(folder).removeRecursively(); // a failure is ignored
}

} // namespace

QStringList DesktopToolsHub::captureArguments(DesktopAction action, const QString &path)
{
    switch (action) {
    case DesktopAction::windowCapture:
        return {QStringLiteral("-i"), QStringLiteral("-w"), QStringLiteral("-o"),
                QStringLiteral("-x"), path};
    case DesktopAction::regionCapture:
        return {QStringLiteral("-i"), QStringLiteral("-s"), QStringLiteral("-x"), path};
    default:
        return {QStringLiteral("-m"), QStringLiteral("-x"), path};
    }
}

DesktopToolsHub::DesktopToolsHub(Neighbours neighbours, QObject *parent)
    : DesktopToolsService(parent), m_n(std::move(neighbours)), m_model(m_n.model),
      m_selection(m_n.selection), m_images(std::make_unique<ClipImageCache>())
{}

DesktopToolsHub::~DesktopToolsHub()
{
    if (m_capture) {
        if (m_capture->process) {
            m_capture->process->disconnect(this);
            m_capture->process->kill();
            m_capture->process->waitForFinished(5000);
        }
        removeFolder(m_capture->folder);
    }
    for (const QPointer<ScreenshotEditorWindow> &editor : std::as_const(m_editors))
        delete editor.data(); // closes its work and removes its folder
    delete m_historyPanel.data();
    delete m_shelfPanel.data();
    // A replaced panel whose deferred deletion has not run yet must not outlive the hub: its
    // presenter reads the history's model, which may go right after the hub.
    for (const QPointer<QWidget> &panel : std::as_const(m_retiredPanels))
        delete panel.data();
}

void DesktopToolsHub::retirePanel(QWidget *panel)
{
    m_retiredPanels.removeAll(nullptr);
    m_retiredPanels.append(panel);
    panel->deleteLater();
}

void DesktopToolsHub::configure(std::function<void()> openMain)
{
    m_openMain = std::move(openMain);
    const QPointer<DesktopToolsHub> self(this);
    if (m_n.shortcuts) {
        m_n.shortcuts->setInvoke([self](DesktopAction action) {
            if (self)
                self->perform(action);
        });
        m_n.shortcuts->install();
    }
    if (m_n.permission)
        m_n.permission->resumeCapture = [self](DesktopAction action) {
            if (self)
                self->resumeCaptureLater(action);
        };
}

void DesktopToolsHub::perform(DesktopAction action)
{
    switch (action) {
    case DesktopAction::app:
        openApplication();
        return;
    case DesktopAction::history:
        toggleHistoryPanel();
        return;
    case DesktopAction::shelf:
        toggleShelfPanel();
        return;
    case DesktopAction::send:
        if (!m_model)
            return;
        m_model->sendCurrentClipboard();
        if (m_model && (m_model->showDeviceSend() || m_model->sendError()))
            runOpenMain();
        return;
    case DesktopAction::windowCapture:
    case DesktopAction::regionCapture:
    case DesktopAction::screenCapture:
        capture(action);
        return;
    }
}

void DesktopToolsHub::hidePanels(bool restoringFocus)
{
    flushShelfNote();
    if (m_historyPanel)
        m_historyPanel->hide();
    if (m_shelfPanel)
        m_shelfPanel->hide(); // stores its frame
    if (restoringFocus && previousAppTakesKeyboard())
        m_n.frontmost->activate(*m_previousApp);
}

std::function<void()> DesktopToolsHub::weakly(void (DesktopToolsHub::*action)())
{
    const QPointer<DesktopToolsHub> self(this);
    return [self, action] {
        if (self)
            (self.data()->*action)();
    };
}

void DesktopToolsHub::captureRegion()
{
    capture(DesktopAction::regionCapture);
}

void DesktopToolsHub::closePanels()
{
    hidePanels(true);
}

void DesktopToolsHub::openApplication()
{
    hidePanels(false);
    runOpenMain();
}

void DesktopToolsHub::runOpenMain()
{
    if (m_openMain)
        m_openMain();
}

void DesktopToolsHub::rememberFrontmostApplication()
{
    if (!m_n.frontmost)
        return;
    const std::optional<FrontmostApp> front = m_n.frontmost->frontmost();
    if (front && front->pid != QCoreApplication::applicationPid())
        m_previousApp = front;
}

QScreen *DesktopToolsHub::screenUnderPointer() const
{
    const QPoint pointer = m_n.pointer ? m_n.pointer() : QCursor::pos();
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        if (screen->geometry().contains(pointer))
            return screen;
    if (QScreen *primary = QGuiApplication::primaryScreen())
        return primary;
    return screens.isEmpty() ? nullptr : screens.first();
}

void DesktopToolsHub::toggleHistoryPanel()
{
    if (!m_model || !m_selection || !m_n.commands || !m_n.preview)
        return;
    if (m_historyPanel && m_historyPanel->isVisible()) {
        hidePanels(true);
        return;
    }
    rememberFrontmostApplication();
    hidePanels(false);
    QScreen *screen = screenUnderPointer();
    HistoryPanelPresenter::Actions actions;
    actions.close = weakly(&DesktopToolsHub::closePanels);
    actions.openApp = weakly(&DesktopToolsHub::openApplication);
    auto *presenter = new HistoryPanelPresenter(*m_model, *m_selection, *m_n.commands, *m_n.preview,
                                                std::move(actions));
    auto *view = new HistoryPanelView(*presenter, *m_images, m_n.preferences);
    auto *panel =
        new DesktopPanel(QStringLiteral("WrenmantleHistoryPanel"), tr8("剪贴板历史"), view);
    // The panel is a window of its own: it takes the appearance and the desktop's wish for
    // opaque surfaces, which its glass follows.
    if (m_n.preferences)
        new ResolvedAppearance(panel, m_n.preferences);
    presenter->setParent(panel); // after the view, so it outlives it
    panel->setOnEscape(weakly(&DesktopToolsHub::closePanels));
    if (m_historyPanel)
        retirePanel(m_historyPanel.data());
    m_historyPanel = panel;
    m_historyPresenter = presenter;
    const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRectF strip = G::historyStripFrame(G::fromScreen(visible, primaryHeight()));
    panel->present(G::toScreen(strip, primaryHeight()));
}

QWidget *DesktopToolsHub::makeShelfSurface()
{
    ShelfActions actions;
    actions.openApplication = weakly(&DesktopToolsHub::openApplication);
    actions.capture = weakly(&DesktopToolsHub::captureRegion); // always a region
    actions.close = weakly(&DesktopToolsHub::closePanels);
    auto *surface = new WorkspaceGlass(20);
    auto *layout = new QVBoxLayout(surface);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *scroll = new QScrollArea(surface);
    PageScroll::install(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded); // none while all of it shows
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(makeShelfView(std::move(actions), scroll));
    layout->addWidget(scroll, 1);
    auto *grip = new QuickShelfResizeGrip(surface);
    grip->resize(grip->sizeHint());
    new CornerGrip(grip, surface);
    // The vertical bar, when it shows, ends above the grip: a piece of the page under it (shown
    // and hidden with the bar) takes the grip's height, so the whole bar, its down button
    // included, takes its clicks and the grip its drags.
    auto *belowBar = new QWidget;
    belowBar->setObjectName(QStringLiteral("belowScrollBar"));
    belowBar->setAutoFillBackground(true);
    belowBar->setFixedHeight(grip->height() + CornerGrip::margin);
    scroll->addScrollBarWidget(belowBar, Qt::AlignBottom);
    return surface;
}

void DesktopToolsHub::toggleShelfPanel()
{
    if (m_shelfPanel && m_shelfPanel->isVisible()) {
        hidePanels(true);
        return;
    }
    rememberFrontmostApplication();
    hidePanels(false);
    QScreen *screen = screenUnderPointer();
    auto *panel = new QuickShelfPanel(screen, m_n.preferences, makeShelfSurface());
    if (m_n.preferences)
        new ResolvedAppearance(panel, m_n.preferences);
    panel->setOnEscape(weakly(&DesktopToolsHub::closePanels));
    if (m_shelfPanel)
        retirePanel(m_shelfPanel.data());
    m_shelfPanel = panel;
    panel->present();
}

void DesktopToolsHub::flushShelfNote()
{
    if (m_n.flushNote)
        m_n.flushNote();
}

QWidget *DesktopToolsHub::makeShelfView(ShelfActions actions, QWidget *parent)
{
    if (m_n.makeShelfContent)
        return m_n.makeShelfContent(std::move(actions), parent);
    return new QWidget(parent);
}

DesktopPanel *DesktopToolsHub::historyPanel() const
{
    return m_historyPanel;
}

QuickShelfPanel *DesktopToolsHub::shelfPanel() const
{
    return m_shelfPanel;
}

QList<ScreenshotEditorWindow *> DesktopToolsHub::editors() const
{
    QList<ScreenshotEditorWindow *> result;
    for (const QPointer<ScreenshotEditorWindow> &editor : m_editors)
        if (editor)
            result << editor.data();
    return result;
}

void DesktopToolsHub::openEditor(const QString &imagePath, const QString &temporaryDirectory)
{
    // The keyboard goes back to our window that has it now, else to the application in front.
    KeyboardOwner before;
    before.window = QApplication::activeWindow();
    if (!before.window && m_n.frontmost) {
        const std::optional<FrontmostApp> front = m_n.frontmost->frontmost();
        if (front && front->pid != QCoreApplication::applicationPid())
            before.app = front;
    }
    openEditorAfter(imagePath, temporaryDirectory, std::move(before));
}

void DesktopToolsHub::openEditorAfter(const QString &imagePath, const QString &temporaryDirectory,
                                      KeyboardOwner before)
{
    auto *editor =
        new ScreenshotEditorWindow(imagePath, temporaryDirectory, m_n.preferences, m_n.vault);
    if (m_n.editorExports)
        editor->setExportServices(m_n.editorExports());
    const QPointer<DesktopToolsHub> self(this);
    const QPointer<ScreenshotEditorWindow> weakEditor(editor);
    connect(editor, &ScreenshotEditorWindow::closed, this, [self, weakEditor, before] {
        if (!self || !weakEditor)
            return;
        self->m_editors.removeAll(weakEditor);
        // The keyboard goes back to who had it before; left to itself, the window manager may
        // hand it to our window shown again after the capture, under another application's.
        if (weakEditor->isActiveWindow())
            self->giveKeyboardBack(before);
        weakEditor->deleteLater();
    });
    m_editors.append(weakEditor);
    if (QScreen *screen = screenUnderPointer()) {
        QRect frame(QPoint(), editor->size());
        frame.moveCenter(screen->availableGeometry().center());
        editor->move(frame.topLeft());
    }
    editor->show();
    editor->raise();
    editor->activateWindow();
}

void DesktopToolsHub::setModelError(std::optional<QString> error)
{
    if (m_model)
        m_model->setError(std::move(error));
}

void DesktopToolsHub::hideOwnWindows(const std::optional<FrontmostApp> &front)
{
    // All of them first: hiding the main window hides its sheets, which must be remembered too.
    QList<QWidget *> windows;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowType() == Qt::Desktop)
            continue;
        // One on another desktop is not in the picture; shown again, it would come to this one.
        // Nor is a minimised one, which shown again would be restored.
        if (minimised(window) ||
            (m_n.frontmost && window->testAttribute(Qt::WA_WState_Created) &&
             m_n.frontmost->onAnotherDesktop(quint32(window->winId()))))
            continue;
        // A menu or a tool tip is over once hidden; it does not come back.
        if (window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)
            window->hide();
        else
            windows.append(window);
    }
    // Bottom to top as the window manager stacks them; where it does not say, after the known
    // ones, a dialog above the window it belongs to.
    const QList<quint32> stacking =
        m_n.frontmost ? m_n.frontmost->stackingOrder() : QList<quint32>();
    m_stackingBeforeCapture = stacking;
    const auto windowId = [](QWidget *window) {
        return window->testAttribute(Qt::WA_WState_Created) ? quint32(window->winId()) : 0u;
    };
    const auto depth = [](const QWidget *window) {
        int levels = 0;
        for (const QWidget *w = window->parentWidget(); w; w = w->parentWidget())
            ++levels;
        return levels;
    };
    const auto level = [&](QWidget *window) {
        const quint32 id = windowId(window);
        const qsizetype at = id ? stacking.indexOf(id) : -1;
        return std::pair(at < 0 ? std::numeric_limits<qsizetype>::max() : at, depth(window));
    };
    std::stable_sort(windows.begin(), windows.end(),
                     [&](QWidget *a, QWidget *b) { return level(a) < level(b); });
    QWidget *active = QApplication::activeWindow();
    if (!windows.contains(active) && front && front->pid == QCoreApplication::applicationPid()) {
        const auto inFront = std::find_if(windows.cbegin(), windows.cend(), [&](QWidget *window) {
            return windowId(window) == front->window;
        });
        active = inFront == windows.cend() ? nullptr : *inFront;
    }
    m_activeBeforeCapture = windows.contains(active) ? active : nullptr;
    for (QWidget *window : windows) {
        m_hiddenWindows.append({window, window->pos(), windowId(window)});
        window->installEventFilter(this);
        if (auto *dialog = qobject_cast<QDialog *>(window))
            connect(dialog, &QDialog::finished, this,
                    [this, dialog] { forgetHiddenWindow(dialog); });
    }
    for (QWidget *window : windows)
        window->hide();
}

void DesktopToolsHub::stopWatchingHiddenWindow(QObject *window)
{
    window->removeEventFilter(this);
    if (auto *dialog = qobject_cast<QDialog *>(window))
        disconnect(dialog, &QDialog::finished, this, nullptr);
}

void DesktopToolsHub::forgetHiddenWindow(QObject *window)
{
    stopWatchingHiddenWindow(window);
    m_hiddenWindows.removeIf(
        [window](const HiddenWindow &hidden) { return !hidden.window || hidden.window == window; });
}

void DesktopToolsHub::bringBackOwnWindows()
{
    const QList<HiddenWindow> hidden = std::exchange(m_hiddenWindows, {});
    const QList<quint32> before = std::exchange(m_stackingBeforeCapture, {});
    QList<quint32> shown;
    for (const HiddenWindow &entry : hidden) {
        QWidget *window = entry.window;
        if (!window)
            continue;
        stopWatchingHiddenWindow(window);
        if (window->isVisible())
            continue;
        // The keyboard stays where the ending sends it: with the application that was in front,
        // an editor, or the main window when it is opened to say why.
        const bool quiet = window->testAttribute(Qt::WA_ShowWithoutActivating);
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->move(entry.position);
        window->show();
        window->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
        if (entry.id)
            shown.append(entry.id);
    }
    // A window manager puts a window it maps again on top of the others. Everything that stood
    // from our lowest window upwards goes back on top in its order: ours, and the other
    // applications' windows that were among or above them (those still there), so that ours end
    // under the windows that were above them and nothing below them rises.
    qsizetype lowest = -1;
    for (const quint32 id : std::as_const(shown)) {
        const qsizetype at = before.indexOf(id);
        if (at >= 0 && (lowest < 0 || at < lowest))
            lowest = at;
    }
    if (lowest < 0 || !m_n.frontmost)
        return;
    const QList<quint32> now = m_n.frontmost->stackingOrder();
    QList<quint32> restack;
    for (qsizetype i = lowest; i < before.size(); ++i)
        if (shown.contains(before.at(i)) || now.contains(before.at(i)))
            restack.append(before.at(i));
    m_n.frontmost->raise(restack);
}

DesktopToolsHub::KeyboardOwner
DesktopToolsHub::keyboardAtCaptureStart(const std::optional<FrontmostApp> &front) const
{
    KeyboardOwner owner;
    if (front && front->pid != QCoreApplication::applicationPid())
        owner.app = front;
    else if (m_activeBeforeCapture)
        owner.window = m_activeBeforeCapture;
    else if (previousAppIsAnother())
        owner.app = m_previousApp; // a panel of ours had it, shown over that application
    return owner;
}

DesktopToolsHub::KeyboardOwner DesktopToolsHub::keyboardAfterCancel() const
{
    if (previousAppTakesKeyboard()) {
        KeyboardOwner owner;
        owner.app = m_previousApp;
        return owner;
    }
    return m_keyboardAtCapture;
}

void DesktopToolsHub::giveKeyboardBack(const KeyboardOwner &owner)
{
    if (!m_n.frontmost)
        return;
    const qint64 ours = QCoreApplication::applicationPid();
    if (owner.app && owner.app->pid != ours) {
        if (!m_n.frontmost->minimised(owner.app->window))
            m_n.frontmost->activate(*owner.app);
    } else if (owner.window && owner.window->isVisible() && !minimised(owner.window)) {
        m_n.frontmost->activate(FrontmostApp{quint32(owner.window->winId()), ours});
    }
}

bool DesktopToolsHub::minimised(QWidget *window) const
{
    return window->isMinimized() ||
           (m_n.frontmost && window->testAttribute(Qt::WA_WState_Created) &&
            m_n.frontmost->minimised(quint32(window->winId())));
}

bool DesktopToolsHub::previousAppIsAnother() const
{
    return m_previousApp && m_previousApp->pid != QCoreApplication::applicationPid();
}

bool DesktopToolsHub::previousAppTakesKeyboard() const
{
    return previousAppIsAnother() && m_n.frontmost &&
           !m_n.frontmost->minimised(m_previousApp->window);
}

bool DesktopToolsHub::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close)
        forgetHiddenWindow(watched);
    return DesktopToolsService::eventFilter(watched, event);
}

void DesktopToolsHub::resumeCaptureLater(DesktopAction action)
{
    QTimer::singleShot(captureResumeDelayMs, this, [this, action] { capture(action); });
}

void DesktopToolsHub::capture(DesktopAction action)
{
    if (m_capture || !ScreenCapturePermissionController::isCaptureAction(action))
        return;
    if (m_n.permission) {
        m_n.permission->refresh();
        if (!m_n.permission->granted()) {
            m_n.permission->setPendingCapture(action);
            runOpenMain();
            return;
        }
        m_n.permission->clearPendingCapture();
    }
    setModelError(std::nullopt);
    const std::optional<FrontmostApp> front =
        m_n.frontmost ? m_n.frontmost->frontmost() : std::nullopt;
    rememberFrontmostApplication();
    hidePanels(false);
    hideOwnWindows(front);
    m_keyboardAtCapture = keyboardAtCaptureStart(front);

    const QString parent =
        m_n.captureParent.isEmpty() ? platform::privateTemporaryDirectory() : m_n.captureParent;
    const QString folder =
        parent.isEmpty()
            ? QString()
            : QDir(parent).filePath(captureFolderPrefix() +
                                    QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    int failure = parent.isEmpty() ? ENOENT : 0;
    if (!failure && ::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        failure = errno;
    if (!failure && ::chmod(QFile::encodeName(folder).constData(), 0700) != 0) {
        failure = errno;
        removeFolder(folder);
    }
    if (failure) {
        bringBackOwnWindows();
        setModelError(qt_error_string(failure));
        runOpenMain();
        Q_EMIT captureEnded(ScreenshotCompletion::failed);
        return;
    }

    m_capture = std::make_unique<CaptureRun>();
    CaptureRun &run = *m_capture;
    run.action = action;
    run.folder = folder;
    run.imagePath = QDir(folder).filePath(captureFileName());
    if (m_n.capturePortal) {
        // The desktop's own screenshot tool: it offers screen, window and region itself.
        QTimer::singleShot(captureLaunchDelayMs, this, [this] {
            platform::PortalScreenshot::take(this, [this](const platform::PortalScreenshot &shot) {
                finishPortalCapture(shot);
            });
        });
        return;
    }
    auto *process = new QProcess(this);
    run.process = process;
    process->setProgram(m_n.captureProgram);
    process->setArguments(captureArguments(action, run.imagePath));
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());
    // The helper's messages go to our own standard error, unread and unbuffered here: only its
    // exit status decides how the capture ended.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(process, &QProcess::finished, this,
            [this, process](int exitCode, QProcess::ExitStatus status) {
                if (m_capture && m_capture->process == process)
                    finishCapture(exitCode, status == QProcess::CrashExit, m_capture->timedOut);
            });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || !m_capture || m_capture->process != process)
            return;
        const QString reason = process->errorString();
        removeFolder(m_capture->folder);
        m_capture.reset();
        process->deleteLater();
        bringBackOwnWindows();
        setModelError(reason);
        runOpenMain();
        Q_EMIT captureEnded(ScreenshotCompletion::failed);
    });
    run.limit.setSingleShot(true);
    run.limit.setInterval(m_n.captureTimeLimitMs);
    connect(&run.limit, &QTimer::timeout, this, [this, process] {
        if (!m_capture || m_capture->process != process)
            return;
        m_capture->timedOut = true;
        process->kill();
    });
    QTimer::singleShot(captureLaunchDelayMs, this, &DesktopToolsHub::launchCapture);
}

void DesktopToolsHub::launchCapture()
{
    if (!m_capture || !m_capture->process)
        return;
    m_capture->limit.start();
    m_capture->process->start();
}

void DesktopToolsHub::finishCapture(int exitStatus, bool crashed, bool timedOut)
{
    const std::unique_ptr<CaptureRun> run = std::move(m_capture);
    run->process->disconnect(this);
    run->process->deleteLater();

    bool granted = true;
    if (m_n.permission) {
        m_n.permission->refresh();
        granted = m_n.permission->granted();
    }
    const QFileInfo image(run->imagePath);
    const ScreenshotCompletion completion =
        timedOut
            ? ScreenshotCompletion::failed
            : classifyScreenshotCompletion(crashed ? -1 : exitStatus,
                                           image.isFile() && !image.isSymLink(),
                                           run->action != DesktopAction::screenCapture, granted);
    endCapture(*run, completion);
}

void DesktopToolsHub::endCapture(const CaptureRun &run, ScreenshotCompletion completion,
                                 const QString &failure)
{
    // However it ended, our windows come back first, so that an editor or the main window opened
    // for the ending stands above them.
    bringBackOwnWindows();
    switch (completion) {
    case ScreenshotCompletion::image:
        // Its editor, once closed, hands the keyboard back to who had it when the capture
        // started: never to an application that was in front only at some earlier time.
        openEditorAfter(run.imagePath, run.folder, m_keyboardAtCapture);
        break;
    case ScreenshotCompletion::cancelled:
        removeFolder(run.folder);
        // The keyboard goes back to the application that was in front, as when a panel closes;
        // with no other application to hand it to, to who had it when the capture started.
        hidePanels(false);
        giveKeyboardBack(keyboardAfterCancel());
        break;
    case ScreenshotCompletion::accessRequired:
        removeFolder(run.folder);
        if (m_n.permission)
            m_n.permission->setPendingCapture(run.action);
        runOpenMain();
        break;
    case ScreenshotCompletion::failed:
        removeFolder(run.folder);
        setModelError(failure.isEmpty()
                          ? tr8("截图没有生成图片，请重试；也可以在「权限与启动」中检查授权。")
                          : failure);
        runOpenMain();
        break;
    }
    Q_EMIT captureEnded(completion);
}

void DesktopToolsHub::finishPortalCapture(const platform::PortalScreenshot &shot)
{
    if (!m_capture)
        return;
    const std::unique_ptr<CaptureRun> run = std::move(m_capture);
    // The picture stays where the desktop saved it; the editor works on a copy of its own.
    const QFileInfo source(shot.path);
    if (shot.outcome == platform::PortalScreenshot::Outcome::unavailable) {
        // Nothing to grant or retry: this desktop has no screenshot service for applications.
        endCapture(*run, ScreenshotCompletion::failed, tr8("此桌面没有提供截图服务，无法截图。"));
        return;
    }
    ScreenshotCompletion completion = ScreenshotCompletion::failed;
    if (shot.outcome == platform::PortalScreenshot::Outcome::cancelled)
        completion = ScreenshotCompletion::cancelled;
    else if (shot.outcome == platform::PortalScreenshot::Outcome::picture && source.isFile() &&
             !source.isSymLink() && QFile::copy(shot.path, run->imagePath))
        completion = ScreenshotCompletion::image;
    endCapture(*run, completion);
}

} // namespace wm

#include "moc_desktoptoolshub.cpp"
