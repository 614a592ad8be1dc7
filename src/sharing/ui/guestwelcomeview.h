#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <memory>

class QLabel;
class QProgressBar;

namespace wm {

class GuestWelcomePresenter;
class Preferences;

// The guest welcome panel over its presenter: the logo, the greeting, "直接开始" and the note,
// and the last failure when the host lets the panel show it. 340 wide.
class GuestWelcomeView : public QWidget {
    Q_OBJECT
public:
    GuestWelcomeView(GuestWelcomePresenter &presenter, std::shared_ptr<Preferences> preferences,
                        QWidget *parent = nullptr);

    QAbstractButton *startButton() const { return m_start; }
    QLabel *failureLabel() const { return m_failure; }

    static constexpr int maximumPanelWidth = 340;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The panel's width is fixed, so its height is its size hint: a host's layout that asked
    // for the height at the host's own width would get the lines broken wider than they are.
    bool hasHeightForWidth() const override { return false; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    GuestWelcomePresenter &m_presenter;
    QAbstractButton *m_start;
    QLabel *m_failure;
};

} // namespace wm
