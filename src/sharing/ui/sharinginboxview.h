#pragma once

#include "sharing/ui/sharingpageparts.h"

#include <QList>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace wm {

class SharingPagePresenter;

// The "收件箱" tab: the note, one card per received message (or the empty state with
// "添加好友"), and under "已下载到本机" one row per finished download. Built anew from the
// model's lists whenever they change; it keeps nothing of its own.
class SharingInboxView : public QWidget {
    Q_OBJECT
public:
    SharingInboxView(SharingPagePresenter &presenter, SharingFileActions actions,
                     QWidget *parent = nullptr);

    // Null while messages are listed.
    QWidget *emptyState() const { return m_empty; }
    QAbstractButton *addFriendButton() const { return m_addFriend; }
    // Null while there are no downloads.
    QLabel *downloadsHeading() const { return m_heading; }
    const QList<SharingMessageCard *> &cards() const { return m_cards; }
    const QList<SharingDownloadedFileRow *> &fileRows() const { return m_rows; }

private:
    void rebuild();
    QWidget *makeEmptyState();

    SharingPagePresenter &m_presenter;
    SharingFileActions m_actions;
    QVBoxLayout *m_column;
    QList<QWidget *> m_built;
    QWidget *m_empty = nullptr;
    QAbstractButton *m_addFriend = nullptr;
    QLabel *m_heading = nullptr;
    QList<SharingMessageCard *> m_cards;
    QList<SharingDownloadedFileRow *> m_rows;
};

} // namespace wm
