#pragma once

#include "sharing/screens/friendstabpresenter.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace wm {

class SharingCard;
class SharingModel;
class SharingPageState;

// The "好友" tab of the sharing page: the cards "添加好友", "附近用户", "好友请求",
// "等待确认" and "我的好友". A column the page puts in its scrolling area; the presenter is
// its child.
class FriendsTabView : public QWidget {
    Q_OBJECT
public:
    FriendsTabView(SharingModel &sharing, SharingPageState &state, QWidget *parent = nullptr);

    FriendsTabPresenter &presenter() const { return *m_presenter; }

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // One list of person rows drawn into `layout`, redrawn only when it changed.
    struct RowList {
        QVBoxLayout *layout = nullptr;
        UserRowMode mode = UserRowMode::candidate;
        QList<std::pair<SharingUser, PersonRowEnd>> shown;
    };
    void refresh();
    void fill(RowList &list, const QList<SharingUser> &people);
    QWidget *personRow(const SharingUser &person, UserRowMode mode, const PersonRowEnd &end,
                       QWidget *parent);

    FriendsTabPresenter *m_presenter;
    SharingModel &m_sharing;
    QLineEdit *m_search;
    QPushButton *m_find;
    QLineEdit *m_invitation;
    QPushButton *m_add;
    QPushButton *m_import;
    QPushButton *m_nearby;
    QLabel *m_nearbyHint;
    SharingCard *m_incomingCard;
    SharingCard *m_outgoingCard;
    QLabel *m_noFriends;
    RowList m_result;
    RowList m_nearbyRows;
    RowList m_incoming;
    RowList m_outgoing;
    RowList m_friends;
};

} // namespace wm
