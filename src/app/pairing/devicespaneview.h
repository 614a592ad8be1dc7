#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace wm {

class DevicesPanePresenter;

// The devices section of a paired computer: the header with "连接 iPhone 或 iPad", the card of
// the receiving computer with its status line and the "此 Mac" badge, and the button that
// switches to the settings section. The caller puts it in a scroll area.
class DevicesPaneView : public QWidget {
    Q_OBJECT
public:
    explicit DevicesPaneView(DevicesPanePresenter &presenter, QWidget *parent = nullptr);

    QPushButton *pairButton() const { return m_pair; }
    QPushButton *manageButton() const { return m_manage; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *statusLabel() const { return m_status; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    DevicesPanePresenter &m_presenter;
    QPushButton *m_pair;
    QLabel *m_name;
    QLabel *m_status;
    QPushButton *m_manage;
    QList<QLabel *> m_labels;
};

} // namespace wm
