#pragma once

#include "core/async.h"
#include "sharing/sharingrecords.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace wm {

class GuestWelcomePresenter;
class SharingIdentityPort;
class SharingModel;
class SharingPageState;

// The frame of the "分享" page without widgets: what the header and the content show for the
// sharing model's state, the refreshes (on appearing, on activation, on the button), the
// recipient repair when the friend list changes, the two confirmations, and friend codes read
// from pictures. Every lasting change goes through the model; the page state is the one of
// `SharingPageState`. Model calls the page starts outlive the page; only the refresh started by
// appearing is dropped when the page goes away.
class SharingPagePresenter : public QObject {
    Q_OBJECT
public:
    SharingPagePresenter(SharingModel &model, SharingPageState &state, QObject *parent = nullptr);

    SharingModel &model() const { return m_model; }
    SharingPageState &state() const { return m_state; }

    // Header: the title "分享" without a profile, else the tab strip and the two icon buttons.
    bool hasProfile() const;
    bool tabSelected(const QString &tab) const;
    void selectTab(const QString &tab);
    // The refresh button: off while the model is busy.
    bool refreshEnabled() const;
    void refreshPressed();
    void openPublicLinks();
    void openMyCode();

    // Content: the guest panel without a profile, else the selected tab (any value of `page`
    // other than the inbox and send titles shows the friends tab).
    enum class Content { guest, inbox, send, friends };
    Content content() const;
    // The banner above the content, with or without a profile.
    std::optional<QString> errorText() const;
    void dismissError();
    // The progress card: only with a profile while the model is busy.
    bool showsProgressCard() const;
    QString progressText() const;
    double progress() const;

    // The guest welcome panel as this page hosts it: `creatingGuest` as its submitting flag, no
    // completion, and no failure text of its own (the banner shows the model's error).
    GuestWelcomePresenter *makeGuestPanel(SharingIdentityPort &identity);

    // Lifecycle of the page.
    void appeared();
    void disappeared();
    void activated();

    // "删除这次分享？"
    void askToDeleteMessage(const SharingMessage &message);
    void confirmDeleteMessage();
    void cancelDeleteMessage();
    void deleteDialogClosed();
    // "删除本机文件？"
    void askToRemoveDownload(const LocalSharedFile &file);
    void confirmRemoveDownload();
    void cancelRemoveDownload();
    void fileDialogClosed();

    // Importers: a failure's description goes to the model's error.
    void importFailed(const QString &description);
    void filePicked(const QString &path);
    // Reads the picture off the main thread; the first QR text that starts with the friend-link
    // prefix goes into `invitation` and to the model's `addFriend`; otherwise the model's error
    // says "图片中没有找到 Wrenmantle 好友码。". The request is made even when the page has gone
    // meanwhile.
    void importFriendCode(const QString &path);

    // Message rows and downloaded files.
    QString fileName(const SharingMessage &message) const;
    // "sender · size": the friend's name (or "已发送" for a sent message) and the size in
    // decimal units.
    QString caption(const SharingMessage &message, bool incoming) const;
    static QString sizeCaption(qint64 bytes);
    std::optional<QString> downloadedPath(const SharingMessage &message) const;
    // "下载": only for status exactly "ready" while the model is not busy.
    bool canDownload(const SharingMessage &message) const;
    void download(const SharingMessage &message);
    // The delete and trash buttons: off while the model is busy.
    bool canDelete() const;
    void showFriendsTab();

Q_SIGNALS:
    // The model's published state or the page state changed.
    void changed();
    // A picture import has ended (with `invitation` set or the error published).
    void friendCodeImportEnded();

private:
    void friendsChanged();
    QStringList friendIDs() const;

    SharingModel &m_model;
    SharingPageState &m_state;
    QStringList m_friendIDs;
    Generation m_appearance;
};

} // namespace wm
