#pragma once

#include "core/cancellation.h"
#include "links/model/publiclinkfiles.h"
#include "links/publiclinkrecords.h"
#include "sharing/publiclinksession.h"
#include "sharing/sharingapi.h"
#include "sharing/sharingmodel.h"
#include "sharing/sharingrecords.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <exception>
#include <functional>
#include <optional>

namespace wm {

// Why a public-link operation failed, as a caller that decides what to do next needs it: the
// kind of failure, the service's HTTP status and error code when the service refused, and the
// one sentence the model also publishes in `error`.
struct PublicLinkFailure {
    enum class Kind {
        Busy,        // another public-link or sharing transfer runs; nothing was tried
        Invalid,     // AppError::invalid: bad input or data, a broken rule
        Unavailable, // AppError::unavailable: a file, the disk or the account cannot be used now
        Service,     // the sharing service answered with a status outside 200…299
        Transport,   // no HTTP answer (no connection, time-out, dropped connection)
        Cancelled,
        Other        // a file-system, decoding or cryptography error
    };
    Kind kind = Kind::Other;
    int status = 0;  // the HTTP status for Service, else 0
    QString code;    // the service's error code for Service, else empty
    QString message; // the published sentence

    static PublicLinkFailure from(const std::exception_ptr &error);
};

// The result of ensureLink: the record with the asked id as `links` holds it after the attempt
// (absent when there is none), and the failure of the attempt, if any.
struct PublicLinkEnsureResult {
    std::optional<LocalPublicLink> link;
    std::optional<PublicLinkFailure> failure;
};

// The one object behind public links: the own links under base/"PublicLinks" (one 0700 folder
// per link id with the sealed "state", the snapshot "source" and the chunk caches "chunk-<n>"),
// the downloads of received links under base/"LinkDownloads" ("partial", "checkpoint",
// "Files/<name>", "receipt-pending.json", "download.json"), one status line, one progress value,
// one error sentence and the link waiting to be received.
//
// One transfer at a time: creation, upload or resume, revocation and download refuse while
// `busy`, then reserve the sharing model (publicLinkSession) before they set `busy`, and every
// ending clears `busy` and gives the reservation back. The model keeps no generation: every
// result of a started transfer is applied. Main thread only; the operations never throw.
class PublicLinkModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<LocalPublicLink> links READ links NOTIFY linksChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(std::optional<QString> error READ error WRITE setError NOTIFY errorChanged)
    Q_PROPERTY(std::optional<PublicLinkCapability> incoming READ incoming WRITE setIncoming
                   NOTIFY incomingChanged)
    Q_PROPERTY(std::optional<QString> downloaded READ downloaded NOTIFY downloadedChanged)
    Q_PROPERTY(QList<LocalSharedFile> savedFiles READ savedFiles NOTIFY savedFilesChanged)

public:
    using MakeAPI = std::function<SharingAPI(const QString &token)>;
    // The bytes available for important use on the volume of a folder; none when unknown.
    using AvailableCapacity = std::function<std::optional<qint64>(const QString &folder)>;

    // `base` holds "PublicLinks" and "LinkDownloads"; nothing is created here. Without a
    // capacity function the volume is asked (statvfs).
    PublicLinkModel(SharingModel &sharing, QString base, MakeAPI makeAPI,
                    AvailableCapacity availableCapacity = {}, QObject *parent = nullptr);

    const QList<LocalPublicLink> &links() const { return m_links; }
    bool busy() const { return m_busy; }
    double progress() const { return m_progress; }
    const QString &status() const { return m_status; }
    const std::optional<QString> &error() const { return m_error; }
    void setError(const std::optional<QString> &error); // the screens clear it
    const std::optional<PublicLinkCapability> &incoming() const { return m_incoming; }
    void setIncoming(const std::optional<PublicLinkCapability> &incoming); // closing the screen
    const std::optional<QString> &downloaded() const { return m_downloaded; }
    const QList<LocalSharedFile> &savedFiles() const { return m_savedFiles; }

    const QString &root() const { return m_root; }
    const QString &downloadRoot() const { return m_downloadRoot; }
    SharingModel &sharing() const { return *m_sharing; }

    // Local state (publiclinkmodel.cpp).
    void reload();
    void reloadSavedFiles();
    // Writes the sealed record atomically into root/<id>/"state" (0600 in a 0700 folder).
    void saveLink(const LocalPublicLink &link, const PublicLinkSession &session);
    void resetReceive();
    void removeDownload(const LocalSharedFile &file);

    // Creation (publiclinkmodel_create.cpp).
    QCoro::Task<> createLink(QString file, std::optional<QUuid> id = std::nullopt);
    QCoro::Task<PublicLinkEnsureResult> ensureLink(QString file, QUuid id);

    // Upload and revocation (publiclinkmodel_upload.cpp). `resumeUpload` returns the failure it
    // published (none on success and when it returned at once because a transfer runs).
    QCoro::Task<std::optional<PublicLinkFailure>> resumeUpload(LocalPublicLink link);
    QCoro::Task<> revoke(LocalPublicLink link);
    // Registers, uploads the missing chunks, commits, marks the record ready. Throws; the
    // caller holds `busy` and the session.
    QCoro::Task<> uploadLink(LocalPublicLink link, PublicLinkSession session,
                             CancellationToken cancel = {});

    // Receiving (publiclinkmodel_download.cpp).
    void openIncoming(const QString &link);
    QCoro::Task<> download(PublicLinkCapability capability, CancellationToken cancel = {});

    // A link's folders.
    QString linkFolder(const QString &id) const;
    QString downloadFolder(const QString &id) const;

Q_SIGNALS:
    void linksChanged();
    void busyChanged();
    void progressChanged();
    void statusChanged();
    void errorChanged();
    void incomingChanged();
    void downloadedChanged();
    void savedFilesChanged();

private:
    struct DownloadPlan; // the working values of one download
    std::optional<LocalPublicLink> loadLink(const QString &name, const PublicLinkSession &session);
    std::optional<LocalSharedFile> loadSavedFile(const QString &name) const;
    std::optional<LocalPublicLink> linkWithID(const QString &id) const;
    void setBusy(bool busy);
    void setProgress(double progress);
    void setStatus(const QString &status);
    void setDownloaded(const std::optional<QString> &file);
    void releaseTransfer(); // busy false, then the sharing model's reservation
    // Publishes the failure's sentence in `error` and keeps it as the last failure; a refused
    // start while the sharing model is busy counts as Busy.
    PublicLinkFailure publishFailure(const std::exception_ptr &error, bool refusedStart = false);
    std::optional<qint64> availableAt(const QString &folder) const;
    QCoro::Task<bool> reuseLocalCopy(const DownloadPlan &plan);
    void finalizeDownload(const DownloadPlan &plan);
    QCoro::Task<> runDownload(PublicLinkCapability capability, CancellationToken cancel);

    QPointer<SharingModel> m_sharing;
    QString m_root;
    QString m_downloadRoot;
    MakeAPI m_makeAPI;
    AvailableCapacity m_availableCapacity;

    QList<LocalPublicLink> m_links;
    bool m_busy = false;
    double m_progress = 0;
    QString m_status;
    std::optional<QString> m_error;
    std::optional<PublicLinkCapability> m_incoming;
    std::optional<QString> m_downloaded;
    QList<LocalSharedFile> m_savedFiles;
    std::optional<PublicLinkFailure> m_lastFailure; // of the running or last owner operation
};

} // namespace wm
