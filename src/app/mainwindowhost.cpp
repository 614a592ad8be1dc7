#include "app/mainwindowhost.h"

#include "app/mainwindowpresenter.h"
#include "app/mainwindowtoolbar.h"
#include "app/receivercommands.h"
#include "app/shellreceiver.h"
#include "core/localizedtext.h"
#include "settings/localizedtitle.h"
#include "ui/resolvedappearance.h"
#include "ui/settingssheetheader.h"
#include "ui/sheetframe.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoroTask>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace wm {

MainWindowHost::MainWindowHost(MainWindowPresenter &presenter, ReceiverCommands &commands,
                               std::shared_ptr<Preferences> preferences,
                               SetupGuideFactory setupGuide,
                               std::unique_ptr<MainWindowContent> content, QWidget *parent)
    : QMainWindow(parent), m_presenter(presenter), m_commands(commands),
      m_preferences(std::move(preferences)), m_setupGuide(std::move(setupGuide)),
      m_content(std::move(content))
{
    setObjectName(QStringLiteral("WrenmantleMainWindow"));
    setWindowTitle(QStringLiteral("Wrenmantle"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(MainWindowPresenter::minimumSize);
    new ResolvedAppearance(this, m_preferences);

    // The toolbar, then stacked without spacing: the banner, the page of the section and the
    // error banner.
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_toolbar = new MainWindowToolbar(m_preferences, central);
    connect(m_toolbar, &MainWindowToolbar::sectionClicked, this, [this](const QString &section) {
        if (m_presenter.receiver().section() != section)
            m_presenter.receiver().setSection(section);
    });
    column->addWidget(m_toolbar);
    QWidget *bottomBanner = nullptr;
    if (m_content) {
        if (QWidget *top = m_content->makeTopBanner(central))
            column->addWidget(top);
    }
    // Each section's page is built the first time it shows; until then an empty stand-in
    // keeps its place, so the window comes up without building the pages nobody looks at.
    m_pages = new QStackedWidget(central);
    for (qsizetype i = 0; i < MainWindowPresenter::sections().size(); ++i)
        m_pages->addWidget(new QWidget(m_pages));
    m_built.fill(false, MainWindowPresenter::sections().size());
    column->addWidget(m_pages, 1);
    if (m_content) {
        bottomBanner = m_content->makeBottomBanner(central);
        if (bottomBanner)
            column->addWidget(bottomBanner);
    }
    setCentralWidget(central);

    m_status = new QLabel(this);
    m_problem = new QLabel(this);
    m_problem->setStyleSheet(QStringLiteral("color: #c0392b;"));
    statusBar()->setContentsMargins(12, 0, 12, 2);
    statusBar()->addWidget(m_status, 1);
    statusBar()->addPermanentWidget(m_problem);
    // The error banner below the page shows the model's error; the status line then does not.
    m_problemInBar = bottomBanner == nullptr;
    m_problem->setVisible(m_problemInBar);
    buildMenuBar();

    // The frame: centred at the default size unless a saved one still meets the screen.
    const QRect available = screen() ? screen()->availableGeometry() : QRect();
    setGeometry(MainWindowPresenter::restoredFrame(m_presenter.savedFrame(), available));
    m_frameSave = new QTimer(this);
    m_frameSave->setSingleShot(true);
    m_frameSave->setInterval(400);
    connect(m_frameSave, &QTimer::timeout, this, [this] { m_presenter.saveFrame(geometry()); });

    ShellReceiver &receiver = m_presenter.receiver();
    connect(&receiver, &ShellReceiver::changed, this, [this] {
        followSection();
        refreshStatusLine();
        updateSheets();
    });
    connect(&m_presenter, &MainWindowPresenter::noticeChanged, this,
            &MainWindowHost::refreshStatusLine);
    connect(&m_presenter, &MainWindowPresenter::appIconChanged, this,
            &MainWindowHost::applyAppIcon);
    connect(&m_presenter.capturePermission(), &ScreenCapturePermissionService::showGuideChanged,
            this, &MainWindowHost::updateSheets);
    connect(&m_presenter.publicLinks(), &PublicLinkService::incomingChanged, this,
            &MainWindowHost::updateSheets);
    connect(&m_commands, &ReceiverCommands::changed, this, &MainWindowHost::refreshMenuBar);
    followSection();
    refreshStatusLine();
    if (m_content)
        m_content->attach(this);
}

MainWindowHost::~MainWindowHost()
{
    // The content's sheets and pages refer to it: they go first.
    const QList<QDialog *> sheets = findChildren<QDialog *>(Qt::FindDirectChildrenOnly);
    for (QDialog *sheet : sheets)
        delete sheet;
    delete takeCentralWidget();
    m_content.reset();
}

void MainWindowHost::present()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    raiseSheets();
}

void MainWindowHost::raiseSheets()
{
    QDialog *top = nullptr;
    for (QDialog *sheet : sheets()) {
        if (sheet && sheet->isVisible()) {
            sheet->raise();
            top = sheet;
        }
    }
    if (top)
        top->activateWindow();
}

QWidget *MainWindowHost::buildPage(const QString &section)
{
    if (m_content) {
        if (QWidget *page = m_content->makePage(section, this))
            return page;
    }
    // Placeholder: this section's screen comes with its own change.
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(40, 40, 40, 40);
    auto *title = new QLabel(LocalizedTitle::title(section), page);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.8);
    font.setBold(true);
    title->setFont(font);
    auto *note = new QLabel(tr8("这一部分尚未完成。"), page);
    note->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(title);
    layout->addWidget(note);
    layout->addStretch();
    return page;
}

void MainWindowHost::buildMenuBar()
{
    QMenu *menus[3] = {};
    const ReceiverCommands::Placement order[3] = {ReceiverCommands::Placement::applicationMenu,
                                                  ReceiverCommands::Placement::fileMenu,
                                                  ReceiverCommands::Placement::quickActions};
    for (int i = 0; i < 3; ++i)
        menus[i] = menuBar()->addMenu(ReceiverCommands::menuTitle(order[i]));
    for (const ReceiverCommands::Entry &entry : m_commands.entries()) {
        QMenu *menu = menus[std::find(order, order + 3, entry.placement) - order];
        if (entry.separatorBefore)
            menu->addSeparator();
        QAction *action = menu->addAction(entry.title);
        action->setShortcut(entry.shortcut);
        // Ctrl+0, Ctrl+, and Ctrl+Q work from every window of the application.
        action->setShortcutContext(Qt::ApplicationShortcut);
        action->setEnabled(entry.enabled);
        connect(action, &QAction::triggered, this, [action = entry.action] {
            if (action)
                action();
        });
        m_commandActions.append(action);
    }
}

void MainWindowHost::refreshMenuBar()
{
    const QList<ReceiverCommands::Entry> entries = m_commands.entries();
    for (qsizetype i = 0; i < entries.size() && i < m_commandActions.size(); ++i) {
        m_commandActions[i]->setText(entries[i].title);
        m_commandActions[i]->setEnabled(entries[i].enabled);
    }
}

QString MainWindowHost::currentSection() const
{
    for (const SectionTab *tab : m_toolbar->tabs()) {
        if (tab->isChecked())
            return tab->section();
    }
    return {};
}

QWidget *MainWindowHost::currentPage() const
{
    return m_pages->currentWidget();
}

QWidget *MainWindowHost::page(const QString &section)
{
    const qsizetype index = MainWindowPresenter::sections().indexOf(section);
    return index < 0 ? nullptr : builtPage(index);
}

QWidget *MainWindowHost::builtPage(qsizetype index)
{
    const int at = static_cast<int>(index);
    if (!m_built.at(index)) {
        m_built[index] = true;
        QWidget *standIn = m_pages->widget(at);
        const bool current = m_pages->currentIndex() == at;
        m_pages->insertWidget(at, buildPage(MainWindowPresenter::sections().at(index)));
        m_pages->removeWidget(standIn);
        delete standIn;
        if (current)
            m_pages->setCurrentIndex(at);
    }
    return m_pages->widget(at);
}

void MainWindowHost::followSection()
{
    // Any value that is none of the five shows the history, with no tab selected.
    const QString &section = m_presenter.receiver().section();
    m_toolbar->setCurrentSection(section);
    const qsizetype index =
        std::max<qsizetype>(MainWindowPresenter::sections().indexOf(section), 0);
    m_pages->setCurrentWidget(builtPage(index));
}

void MainWindowHost::refreshStatusLine()
{
    // The page shows the status line itself; the bar below it carries only a notice and, where
    // no error banner shows the model's error, that error.
    const ShellReceiver &receiver = m_presenter.receiver();
    m_status->setText(m_presenter.notice());
    m_problem->setText(receiver.error().value_or(QString()));
    const bool problemShown = m_problemInBar && !m_problem->text().isEmpty();
    statusBar()->setVisible(!m_presenter.notice().isEmpty() || problemShown);
}

void MainWindowHost::applyAppIcon()
{
    const QIcon icon(m_presenter.appIconPath());
    QApplication::setWindowIcon(icon);
    setWindowIcon(icon);
}

QDialog *MainWindowHost::makeSheet(const QString &title, QWidget *content, bool withHeader)
{
    auto *sheet = new QDialog(this);
    sheet->setWindowTitle(title);
    if (!withHeader) {
        SheetFrame::install(*sheet, content, {}, m_preferences);
        return sheet;
    }
    QVBoxLayout *layout = SheetFrame::install(*sheet, nullptr, {20, 18, 20, 20}, m_preferences);
    layout->addWidget(new SettingsSheetHeader(title, true, sheet));
    content->setParent(sheet);
    layout->addWidget(content, 1);
    sheet->resize(sheet->size().expandedTo({520, 360}));
    return sheet;
}

void MainWindowHost::updateSheets()
{
    ScreenCapturePermissionService &permission = m_presenter.capturePermission();
    if (permission.showGuide() && !m_guideSheet) {
        MainWindowPresenter *presenter = &m_presenter;
        QWidget *guide = m_setupGuide([presenter] { presenter->finishGuide(); }, nullptr);
        // The guide brings its own header.
        m_guideSheet = makeSheet(tr8("欢迎使用 Wrenmantle"), guide, false);
        connect(m_guideSheet, &QDialog::finished, this, [this] { m_presenter.guideDismissed(); });
        openSheet(m_guideSheet);
    } else if (!permission.showGuide() && m_guideSheet) {
        m_guideSheet->close();
    }

    // The receive sheet follows the waiting link, keyed by its id: another id replaces it.
    PublicLinkService &links = m_presenter.publicLinks();
    const std::optional<QString> incoming = links.incomingID();
    if (m_linkSheet && incoming != m_linkSheetID) {
        QDialog *old = m_linkSheet;
        m_linkSheet = nullptr;
        old->disconnect(this);
        old->close();
    }
    if (incoming && !m_linkSheet) {
        m_linkSheet = links.makeReceiveSheet(this);
        m_linkSheetID = incoming;
        if (m_linkSheet) {
            QDialog *sheet = m_linkSheet;
            connect(sheet, &QDialog::finished, this, [this, sheet] {
                if (m_linkSheet == sheet)
                    m_presenter.publicLinks().clearIncoming();
            });
            openSheet(sheet);
        }
    }

    ShellReceiver &receiver = m_presenter.receiver();
    if (receiver.showDeviceSend() && !m_sendSheet && m_deviceSendSheet) {
        QDialog *sheet = m_deviceSendSheet(this);
        m_sendSheet = sheet;
        // Forgotten as soon as it finishes (it is deleted later), so the flag raised again at
        // once opens a fresh sheet.
        connect(sheet, &QDialog::finished, this, [this, sheet] {
            if (m_sendSheet == sheet)
                m_sendSheet = nullptr;
            m_presenter.receiver().setShowDeviceSend(false);
        });
        openSheet(m_sendSheet);
    } else if (!receiver.showDeviceSend() && m_sendSheet) {
        m_sendSheet->close();
    }
}

void MainWindowHost::openSheet(QDialog *sheet)
{
    // A sheet stays asked for until it finishes. Closed while it is not on the screen, a dialog
    // finishes nothing by itself; here it does (see eventFilter), so its owner forgets it and
    // neither a waiting open nor the window's return brings it up again.
    sheet->installEventFilter(this);
    connect(sheet, &QDialog::finished, this,
            [sheet] { sheet->setProperty(sheetEndedProperty, true); });

    // A sheet is a window of this window's. While this window is on its way to the screen (shown
    // as a widget, its platform window not yet: its show event runs the start-up that asks for
    // the guide), the sheet waits for the next turn: opened before its parent is mapped, a
    // Wayland compositor gets it without that parent and may put it behind the window it blocks.
    // Hidden again before that turn, the window brings the sheet back when it shows (showEvent).
    const QWindow *own = windowHandle();
    if (isVisible() && !(own && own->isVisible())) {
        sheet->setWindowModality(Qt::WindowModal);
        QTimer::singleShot(0, sheet, [this, sheet] {
            if (!isVisible() || sheetEnded(sheet))
                return;
            sheet->open();
            raiseSheets();
        });
        return;
    }
    sheet->open();
    if (isVisible())
        raiseSheets();
}

bool MainWindowHost::sheetEnded(const QDialog *sheet)
{
    return sheet->property(sheetEndedProperty).toBool();
}

bool MainWindowHost::eventFilter(QObject *watched, QEvent *event)
{
    // A visible sheet that is closed rejects itself; one that is not on the screen (waiting for
    // its turn, or hidden with this window) is rejected here, as it would have been on screen.
    if (event->type() == QEvent::Close) {
        auto *sheet = qobject_cast<QDialog *>(watched);
        if (sheet && !sheet->isVisible() && !sheetEnded(sheet))
            sheet->done(QDialog::Rejected);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindowHost::showPublicLinks()
{
    if (m_linksSheet) {
        m_linksSheet->raise();
        m_linksSheet->activateWindow();
        return;
    }
    m_linksSheet = m_presenter.publicLinks().makeLinksSheet(this);
    if (m_linksSheet)
        m_linksSheet->open();
}

void MainWindowHost::setDeviceSendSheet(DeviceSendSheetFactory factory)
{
    m_deviceSendSheet = std::move(factory);
    updateSheets();
}

QList<QDialog *> MainWindowHost::sheets() const
{
    QList<QDialog *> result = {m_guideSheet.data(), m_linksSheet.data(), m_linkSheet.data(),
                               m_sendSheet.data()};
    if (m_content)
        result += m_content->openSheets();
    return result;
}

void MainWindowHost::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    // Sheets belong to the window: they come back with it, once it is on the screen (see
    // openSheet).
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            return;
        for (QDialog *sheet : sheets()) {
            if (sheet && !sheet->isVisible() && !sheetEnded(sheet))
                sheet->show();
        }
    });
    QCoro::connect(m_presenter.runStartTask(), this, [] {});
}

void MainWindowHost::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    if (event->spontaneous())
        return;
    for (QDialog *sheet : sheets()) {
        if (sheet)
            sheet->hide();
    }
}

bool MainWindowHost::event(QEvent *event)
{
    // A window manager may hand the focus to this window after a sheet above it was shown (it
    // maps later, or the user clicks the blocked window): the newest open sheet takes it back,
    // so the window a sheet blocks is never the one that looks ready for input.
    if (event->type() == QEvent::WindowActivate) {
        QDialog *top = nullptr;
        for (QDialog *sheet : sheets()) {
            if (sheet && sheet->isVisible())
                top = sheet;
        }
        if (top) {
            QPointer<QDialog> guard(top);
            QTimer::singleShot(0, this, [guard] {
                if (guard && guard->isVisible()) {
                    guard->raise();
                    guard->activateWindow();
                }
            });
        }
    }
    return QMainWindow::event(event);
}

void MainWindowHost::closeEvent(QCloseEvent *event)
{
    // Closing orders the window out; the application keeps running in the tray.
    m_presenter.saveFrame(geometry());
    event->accept();
}

void MainWindowHost::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    if (isVisible())
        m_frameSave->start();
}

void MainWindowHost::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (isVisible())
        m_frameSave->start();
}

} // namespace wm

#include "moc_mainwindowhost.cpp"
