#pragma once

#include "app/appneighbours.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <memory>

class QLabel;
class QListWidget;
class QStackedWidget;
class QTimer;

namespace wm {

class MainWindowPresenter;
class Preferences;
class ReceiverCommands;

// The one main window. Closing only hides it; it is made once and reused. Its five section
// pages are placeholders until their screens exist; the window frame, the menu bar, the status
// line, the application icon and the sheets are its own.
class MainWindowHost : public QMainWindow {
    Q_OBJECT
public:
    MainWindowHost(MainWindowPresenter &presenter, ReceiverCommands &commands,
                   std::shared_ptr<Preferences> preferences, SetupGuideFactory setupGuide,
                   QWidget *parent = nullptr);

    MainWindowPresenter &presenter() const { return m_presenter; }
    // The sheets while shown (null otherwise).
    QDialog *setupGuideSheet() const { return m_guideSheet; }
    QDialog *publicLinkSheet() const { return m_linkSheet; }
    QDialog *deviceSendSheet() const { return m_sendSheet; }
    QString currentSection() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildSidebar();
    QWidget *buildPage(const QString &section);
    void buildMenuBar();
    void refreshMenuBar();
    void followSection();
    void refreshStatusLine();
    void applyAppIcon();
    void updateSheets();
    QDialog *makeSheet(const QString &title, QWidget *content);

    MainWindowPresenter &m_presenter;
    ReceiverCommands &m_commands;
    std::shared_ptr<Preferences> m_preferences;
    SetupGuideFactory m_setupGuide;
    QListWidget *m_sidebar = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_problem = nullptr;
    QTimer *m_frameSave = nullptr;
    QList<QAction *> m_commandActions;
    QPointer<QDialog> m_guideSheet;
    QPointer<QDialog> m_linkSheet;
    QPointer<QDialog> m_sendSheet;
};

} // namespace wm
