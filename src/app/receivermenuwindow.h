#pragma once

#include <QWidget>
#include <memory>

class QMenu;
class QToolButton;

namespace wm {

class DesktopToolsService;
class Preferences;
class ReceiverMenuPresenter;

// The tray's 400 × 520 window: the quick shelf, a divider and the bottom bar with the history
// button, the float button and the quick menu. Frameless; it closes when the user clicks
// elsewhere.
class ReceiverMenuWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize fixedSize{400, 520};

    ReceiverMenuWindow(ReceiverMenuPresenter &presenter, DesktopToolsService &desktop,
                       std::shared_ptr<Preferences> preferences, QWidget *parent = nullptr);

    QMenu *quickMenu() const { return m_quickMenu; }
    QToolButton *historyButton() const { return m_history; }
    QToolButton *floatButton() const { return m_float; }

    // Fills a menu with the quick menu's entries as they read now (the tray's context menu
    // uses it too).
    static void fill(QMenu &menu, ReceiverMenuPresenter &presenter);

protected:
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildBottomBar();
    void refreshIcons();

    ReceiverMenuPresenter &m_presenter;
    QMenu *m_quickMenu = nullptr;
    QToolButton *m_history = nullptr;
    QToolButton *m_float = nullptr;
    QToolButton *m_more = nullptr;
};

} // namespace wm
