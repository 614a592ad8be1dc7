#pragma once

#include "links/publiclinkrecords.h"
#include "platform/sharemenu.h"
#include "sharing/sharingrecords.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <optional>

namespace wm {

class FileManagerRevealing;
class PublicLinkModel;
class SharingModel;

// What the link-sharing sheet "链接分享" shows and does, over the one public-link model and the
// sharing model (account and busy flag). It keeps only the sheet's passing state: the paste
// field, the link whose revocation is being confirmed, the local copy whose removal is being
// confirmed and the pasted link whose receive sheet is open. Every lasting change goes through
// the model. Main thread only.
class PublicLinksPresenter : public QObject {
    Q_OBJECT
public:
    // One row of "我的链接".
    struct LinkRow {
        LocalPublicLink link;
        QString stateText;
        bool shareable = false;  // "分享链接": ready and not expired
        bool resumable = false;  // "继续上传": not ready and not expired
        QString destructiveTitle; // "撤销链接" when ready, "取消上传" otherwise
    };

    PublicLinksPresenter(PublicLinkModel &model, SharingModel &sharing,
                         FileManagerRevealing &reveal, platform::ShareMenuOpener share,
                         QObject *parent = nullptr);

    // The second line of a link row, first match: expired, unfinished upload, the expiry date
    // (ISO 8601 with, then without, fractional seconds) relative to `now`, else the hint that
    // the date is not available.
    static QString stateText(const LocalPublicLink &link, const QDateTime &now,
                             const QLocale &locale, const QTimeZone &zone);

    PublicLinkModel &model() const;
    bool modelBusy() const;
    bool anyBusy() const;
    bool hasAccount() const;
    bool canCreate() const { return hasAccount() && !anyBusy(); }
    bool canFinish() const { return !modelBusy(); }
    double progress() const;
    QString status() const;
    QList<LinkRow> linkRows() const;
    QList<LocalSharedFile> savedFiles() const;
    bool linkActionsEnabled() const { return !anyBusy(); }
    bool removeEnabled() const { return !anyBusy(); }

    // The paste field keeps its text whatever happens.
    const QString &pastedLink() const { return m_pastedLink; }
    void setPastedLink(const QString &text);
    bool canOpenPasted() const { return !m_pastedLink.isEmpty() && !anyBusy(); }
    // "查看文件": a link that reads resets the model's receive state and opens the receive sheet;
    // otherwise the reason goes into the model's error.
    void openPasted();
    const std::optional<PublicLinkCapability> &receiving() const { return m_receiving; }
    void closeReceiving();

    // The alert "暂时无法完成": the model's error, held back while the receive sheet is open.
    std::optional<QString> alert() const;
    void dismissAlert();

    // The sheet was shown: rescan the links and the local copies.
    void shown();
    // A file picked for a new link; the creation runs on without the sheet.
    void createLink(const QString &file);
    void pickerFailed(const QString &description);
    void resumeUpload(const LocalPublicLink &link);

    const std::optional<LocalPublicLink> &revoking() const { return m_revoking; }
    void askRevoke(const LocalPublicLink &link);
    void confirmRevoke(); // starts the revocation and closes the confirmation at once
    void cancelRevoke();

    const std::optional<LocalSharedFile> &removingDownload() const { return m_removingDownload; }
    void askRemoveDownload(const LocalSharedFile &file);
    void confirmRemoveDownload();
    void cancelRemoveDownload();

    // Shows the local copy in the file manager, or says that it is gone.
    void reveal(const LocalSharedFile &file);
    static platform::ShareItem shareItem(const LocalPublicLink &link);
    static platform::ShareItem shareItem(const LocalSharedFile &file);
    // The share menu under `anchor` for a ready link's address or a local copy.
    void share(QObject *anchor, const LocalPublicLink &link);
    void share(QObject *anchor, const LocalSharedFile &file);

Q_SIGNALS:
    void changed();

private:
    void followProfile();

    QPointer<PublicLinkModel> m_model;
    QPointer<SharingModel> m_sharing;
    FileManagerRevealing &m_reveal;
    platform::ShareMenuOpener m_share;
    QString m_pastedLink;
    std::optional<PublicLinkCapability> m_receiving;
    std::optional<LocalPublicLink> m_revoking;
    std::optional<LocalSharedFile> m_removingDownload;
    std::optional<QString> m_profileID;
};

} // namespace wm
