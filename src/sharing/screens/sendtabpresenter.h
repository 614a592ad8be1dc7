#pragma once

#include "sharing/sharingrecords.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace wm {

class SharingModel;
class SharingPageState;

// The "发送" tab of the sharing page: pick a friend, choose one file (dropped or through the
// page's file importer) and send it; resume or cancel unfinished uploads; list the sent files.
// It keeps no state of its own: the recipient, the chosen file, the importer flag and the drop
// highlight are fields of the page state, the lists and the busy flag the model's.
class SendTabPresenter : public QObject {
    Q_OBJECT
public:
    SendTabPresenter(SharingModel &sharing, SharingPageState &state, QObject *parent = nullptr);

    struct Recipient {
        QString id;
        QString label; // "<display name> · @<user name>"
    };
    // Without friends the card shows the hint and "添加好友" instead of the picker.
    bool hasFriends() const;
    QList<Recipient> recipients() const;
    QString selectedFriendID() const;
    void selectFriend(const QString &id);
    // "添加好友": to the friends tab.
    void addFriend();

    // The drop zone.
    QString dropSymbol() const;  // "arrow.down.doc" without a file, "doc" with one
    QString dropTitle() const;   // the file's name, or the drop hint
    QString chooseTitle() const; // "选择文件" / "更换文件"
    bool chooseEnabled() const;
    bool dropTargeted() const;
    void chooseFile();
    void setDropTargeted(bool targeted);
    // The dropped URLs: refused silently while busy or when empty; one is taken as dropped;
    // several are refused with "请每次发送一个文件。" and the earlier file kept.
    bool acceptDrop(const QList<QUrl> &urls);

    // "发送": needs a file and a recipient who is still a friend, and an idle model. The send
    // outlives the tab; a send that ends without an error clears the file, one refused because
    // the model was busy keeps it and says "请先等待当前传输完成。".
    bool sendEnabled() const;
    void send();

    // "待发送": shown while there are unfinished uploads.
    struct PendingRow {
        PendingShare transfer;
        QString caption; // "发给 {{0}} · {{1}}"
    };
    QList<PendingRow> pendingRows() const;
    bool transferActionsEnabled() const;
    void resume(const PendingShare &transfer);
    void cancel(const PendingShare &transfer);

    // "已发送": the model's outbox, in its order, each with its file name, the caption
    // "已发送 · <size>" and a trash button (off while busy) that asks the page to confirm.
    QList<SharingMessage> sentMessages() const;
    QString fileName(const SharingMessage &message) const;
    QString sentCaption(const SharingMessage &message) const;
    void askToDelete(const SharingMessage &message);

Q_SIGNALS:
    void changed();

private:
    SharingModel &m_sharing;
    SharingPageState &m_state;
};

} // namespace wm
