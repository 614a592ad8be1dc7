#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace wm {

class CloudHistorySettingsPresenter;
class NeutralSwitch;

// The history sync rows: the switch "iCloud 历史同步", the sync line while sync is on, and the
// folder row (its path and a chooser). A refused switch shows the alert "无法更改同步设置".
class CloudHistorySettingsRows : public QWidget {
    Q_OBJECT
public:
    explicit CloudHistorySettingsRows(CloudHistorySettingsPresenter &presenter,
                                      QWidget *parent = nullptr);

    NeutralSwitch *syncSwitch() const { return m_switch; }
    QWidget *syncLine() const { return m_syncLine; }
    QLabel *statusLabel() const { return m_status; }
    QProgressBar *spinner() const { return m_spinner; }
    QPushButton *syncNowButton() const { return m_syncNow; }
    QLabel *folderLabel() const { return m_folder; }
    QPushButton *chooseButton() const { return m_choose; }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void applySecondaryColours();
    void chooseFolder();

    CloudHistorySettingsPresenter &m_presenter;
    NeutralSwitch *m_switch;
    QWidget *m_syncLine;
    QLabel *m_status;
    QProgressBar *m_spinner;
    QPushButton *m_syncNow;
    QLabel *m_folder;
    QPushButton *m_choose;
};

} // namespace wm
