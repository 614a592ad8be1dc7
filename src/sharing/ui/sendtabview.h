#pragma once

#include "sharing/sharingrecords.h"

#include <QList>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace wm {

class SendTabPresenter;
class SharingCard;
class SharingModel;
class SharingPageState;

namespace SendTabParts {
class DropZone;
}

// The "发送" tab of the sharing page: the card "发送文件" (recipient, drop zone, send bar), the
// card "待发送" and the sent files. A column the page puts in its scrolling area; the
// presenter is its child.
class SendTabView : public QWidget {
    Q_OBJECT
public:
    SendTabView(SharingModel &sharing, SharingPageState &state, QWidget *parent = nullptr);

    SendTabPresenter &presenter() const { return *m_presenter; }

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void rebuildPending();
    void rebuildSent();

    SendTabPresenter *m_presenter;
    QLabel *m_noFriendsHint;
    QPushButton *m_addFriend;
    QWidget *m_pickerRow;
    QComboBox *m_picker;
    SendTabParts::DropZone *m_dropZone;
    QPushButton *m_send;
    SharingCard *m_pendingCard;
    QWidget *m_sentSection;
    QVBoxLayout *m_sentList;
    QList<PendingShare> m_shownPending;
    QList<std::pair<SharingMessage, QString>> m_shownSent; // with the names shown
};

} // namespace wm
