#pragma once

#include "sharing/sharingrecords.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace wm {

// The view state of the "分享" page, shared by its frame and its three tabs (inbox, send,
// friends) and its sheets. It stores nothing on disk and does no network work: every lasting
// change goes through the sharing model. Each setter emits `changed` only when the value
// differs, so widgets may write back what they show without loops.
class SharingPageState : public QObject {
    Q_OBJECT

public:
    // The tab titles are the values of `page`.
    static inline const QString inboxPage = QStringLiteral("收件箱");
    static inline const QString sendPage = QStringLiteral("发送");
    static inline const QString friendsPage = QStringLiteral("好友");
    static QList<QString> tabs() { return {inboxPage, sendPage, friendsPage}; }

    explicit SharingPageState(QObject *parent = nullptr) : QObject(parent) {}

    const QString &page() const { return m_page; }
    bool creatingGuest() const { return m_creatingGuest; }
    const QString &search() const { return m_search; }
    const QString &invitation() const { return m_invitation; }
    const QString &selectedFriendID() const { return m_selectedFriendID; }
    const std::optional<QUrl> &selectedFile() const { return m_selectedFile; }
    bool showFilePicker() const { return m_showFilePicker; }
    bool showQRImporter() const { return m_showQRImporter; }
    bool showMyCode() const { return m_showMyCode; }
    bool showPublicLinks() const { return m_showPublicLinks; }
    bool searchingNearby() const { return m_searchingNearby; }
    bool dropTargeted() const { return m_dropTargeted; }
    const std::optional<SharingMessage> &messageToDelete() const { return m_messageToDelete; }
    bool confirmDelete() const { return m_confirmDelete; }
    const std::optional<LocalSharedFile> &fileToDelete() const { return m_fileToDelete; }
    bool confirmFileDelete() const { return m_confirmFileDelete; }

    void setPage(const QString &value) { assign(m_page, value); }
    void setCreatingGuest(bool value) { assign(m_creatingGuest, value); }
    void setSearch(const QString &value) { assign(m_search, value); }
    void setInvitation(const QString &value) { assign(m_invitation, value); }
    void setSelectedFriendID(const QString &value) { assign(m_selectedFriendID, value); }
    void setSelectedFile(const std::optional<QUrl> &value) { assign(m_selectedFile, value); }
    void setShowFilePicker(bool value) { assign(m_showFilePicker, value); }
    void setShowQRImporter(bool value) { assign(m_showQRImporter, value); }
    void setShowMyCode(bool value) { assign(m_showMyCode, value); }
    void setShowPublicLinks(bool value) { assign(m_showPublicLinks, value); }
    void setSearchingNearby(bool value) { assign(m_searchingNearby, value); }
    void setDropTargeted(bool value) { assign(m_dropTargeted, value); }
    void setMessageToDelete(const std::optional<SharingMessage> &value)
    {
        assign(m_messageToDelete, value);
    }
    void setConfirmDelete(bool value) { assign(m_confirmDelete, value); }
    void setFileToDelete(const std::optional<LocalSharedFile> &value)
    {
        assign(m_fileToDelete, value);
    }
    void setConfirmFileDelete(bool value) { assign(m_confirmFileDelete, value); }

    // The first friend whose id is `selectedFriendID`, or none.
    std::optional<SharingUser> selectedFriend(const QList<SharingUser> &friends) const
    {
        for (const SharingUser &person : friends) {
            if (person.id == m_selectedFriendID)
                return person;
        }
        return std::nullopt;
    }

    // Keeps a recipient that is still a friend; otherwise picks the first friend, or none.
    void syncSelectedFriend(const QList<SharingUser> &friends)
    {
        if (selectedFriend(friends))
            return;
        setSelectedFriendID(friends.isEmpty() ? QString() : friends.first().id);
    }

Q_SIGNALS:
    void changed();

private:
    template <typename T> void assign(T &field, const T &value)
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT changed();
    }

    QString m_page = inboxPage;
    bool m_creatingGuest = false;
    QString m_search;
    QString m_invitation;
    QString m_selectedFriendID;
    std::optional<QUrl> m_selectedFile;
    bool m_showFilePicker = false;
    bool m_showQRImporter = false;
    bool m_showMyCode = false;
    bool m_showPublicLinks = false;
    bool m_searchingNearby = false;
    bool m_dropTargeted = false;
    std::optional<SharingMessage> m_messageToDelete;
    bool m_confirmDelete = false;
    std::optional<LocalSharedFile> m_fileToDelete;
    bool m_confirmFileDelete = false;
};

} // namespace wm
