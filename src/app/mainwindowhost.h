#pragma once

#include "app/appneighbours.h"
#include "app/mainwindowcontent.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <memory>

class QLabel;
class QStackedWidget;
class QTimer;

namespace wm {

class MainWindowPresenter;
class MainWindowToolbar;
class Preferences;
class ReceiverCommands;

// The one main window. Closing only hides it; it is made once and reused. The window frame, the
// toolbar with the brand and the five section tabs, the menu bar, the status line, the
// application icon and the setup-guide, public-link and device-send sheets are its own; the
// pages, the banners above and below them and the model's other sheets come from `content`
// (placeholder pages without one).
class MainWindowHost : public QMainWindow {
    Q_OBJECT
public:
    MainWindowHost(MainWindowPresenter &presenter, ReceiverCommands &commands,
                   std::shared_ptr<Preferences> preferences, SetupGuideFactory setupGuide,
                   std::unique_ptr<MainWindowContent> content = nullptr, QWidget *parent = nullptr);
    ~MainWindowHost() override;

    MainWindowPresenter &presenter() const { return m_presenter; }
    // Shows, raises and activates the window, then its open sheets above it: the newest sheet
    // ends active, so the window never waits behind the sheet that blocks it.
    void present();
    // The sheets while shown (null otherwise).
    QDialog *setupGuideSheet() const { return m_guideSheet; }
    QDialog *publicLinkSheet() const { return m_linkSheet; }
    QDialog *publicLinksSheet() const { return m_linksSheet; }
    // Opens the link-sharing sheet "链接分享" (the sharing page's "链接分享"), or raises it.
    void showPublicLinks();
    QDialog *deviceSendSheet() const { return m_sendSheet; }
    // What builds the device send sheet; without it the window shows none.
    void setDeviceSendSheet(DeviceSendSheetFactory factory);
    // The selected section; empty when the receiver names none of the five.
    QString currentSection() const;
    QWidget *currentPage() const;
    // Null when the window shows placeholder pages.
    MainWindowContent *content() const { return m_content.get(); }
    // The page widget of a section, built now if it has not shown yet.
    QWidget *page(const QString &section);
    MainWindowToolbar *toolbar() const { return m_toolbar; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildPage(const QString &section);
    // The page at `index` of the sections, built in place of its stand-in on first use.
    QWidget *builtPage(qsizetype index);
    void buildMenuBar();
    void refreshMenuBar();
    void followSection();
    void refreshStatusLine();
    void applyAppIcon();
    void updateSheets();
    // Opens a sheet of this window once the window is on the screen (see the definition).
    void openSheet(QDialog *sheet);
    // Set on a sheet of openSheet's once it has finished: it is never shown again.
    static constexpr const char *sheetEndedProperty = "wmSheetEnded";
    static bool sheetEnded(const QDialog *sheet);
    void raiseSheets();
    QDialog *makeSheet(const QString &title, QWidget *content, bool withHeader = true);
    QList<QDialog *> sheets() const;

    MainWindowPresenter &m_presenter;
    ReceiverCommands &m_commands;
    std::shared_ptr<Preferences> m_preferences;
    SetupGuideFactory m_setupGuide;
    DeviceSendSheetFactory m_deviceSendSheet;
    MainWindowToolbar *m_toolbar = nullptr;
    QStackedWidget *m_pages = nullptr;
    QList<bool> m_built;
    QLabel *m_status = nullptr;
    QLabel *m_problem = nullptr;
    bool m_problemInBar = true;
    QTimer *m_frameSave = nullptr;
    QList<QAction *> m_commandActions;
    QPointer<QDialog> m_guideSheet;
    QPointer<QDialog> m_linkSheet;
    std::optional<QString> m_linkSheetID;
    QPointer<QDialog> m_linksSheet;
    QPointer<QDialog> m_sendSheet;
    std::unique_ptr<MainWindowContent> m_content;
};

} // namespace wm
