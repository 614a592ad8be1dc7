// The public-link model's state and the operations that only read, clean or write local state.
#include "links/model/publiclinkmodel.h"

#include "core/apperror.h"
#include "core/cancellation.h"
#include "core/errordescription.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "platform/httprequest.h"
#include "sharing/sharingapierror.h"
#include "sharing/sharingcrypto.h"
#include "sharing/sharingfiletransfer.h"
#include "sharing/sharingmodel.h"
#include "vault/vaultdisk.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <sys/stat.h>

namespace wm {

namespace {

// The size cap passed to readBounded for a link's sealed state and for a saved download's record.
constexpr qint64 recordLimit = 1024 * 1024;

// Any text QUuid parses counts here, braced or upper-case included; the stricter canonical check
// happens when a record is opened.
bool readsAsUuid(const QString &name)
{
    return !QUuid::fromString(name).isNull();
}

// Lists every entry except . and .., hidden and system ones included, sorted by name; a missing
// folder lists as empty.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                      QDir::System,
                                  QDir::Name);
}

// Uses lstat, so a symbolic link is examined itself and never followed to its target.
bool lstatOf(const QString &path, struct stat &status)
{
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

} // namespace

// The message is taken first, so every kind carries a sentence; the kind comes from rethrowing the
// error into the handlers below, and the first handler that matches wins.
PublicLinkFailure PublicLinkFailure::from(const std::exception_ptr &error)
{
    PublicLinkFailure failure;
    failure.message = errorDescription(error);
    try {
        std::rethrow_exception(error);
    } catch (const AppError &appError) {
        // Any AppError that is not invalid counts as Unavailable.
        failure.kind = appError.isInvalid() ? Kind::Invalid : Kind::Unavailable;
    } catch (const SharingAPIError &refusal) {
        failure.kind = Kind::Service;
        failure.status = refusal.status();
        failure.code = refusal.code();
    } catch (const HttpError &transport) {
        // A cancelled HTTP request is reported as Cancelled, like a CancellationError, not as a
        // transport failure.
        failure.kind =
            transport.kind() == HttpError::Kind::Cancelled ? Kind::Cancelled : Kind::Transport;
    } catch (const CancellationError &) {
        failure.kind = Kind::Cancelled;
    } catch (...) {
        failure.kind = Kind::Other;
    }
    return failure;
}

// Only the two folder paths are worked out here; nothing is read or created until reload() or an
// operation runs.
PublicLinkModel::PublicLinkModel(SharingModel &sharing, QString base, MakeAPI makeAPI,
                                 AvailableCapacity availableCapacity, QObject *parent)
    : QObject(parent),
      m_sharing(&sharing),
      m_root(QDir(base).filePath(QStringLiteral("PublicLinks"))),
      m_downloadRoot(QDir(base).filePath(QStringLiteral("LinkDownloads"))),
      m_makeAPI(std::move(makeAPI)),
      m_availableCapacity(std::move(availableCapacity))
{
}

QString PublicLinkModel::linkFolder(const QString &id) const
{
    return QDir(m_root).filePath(id);
}

QString PublicLinkModel::downloadFolder(const QString &id) const
{
    return QDir(m_downloadRoot).filePath(id);
}

// Each setter emits its signal only on a real change, so writing an equal value causes no update.
void PublicLinkModel::setError(const std::optional<QString> &error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void PublicLinkModel::setIncoming(const std::optional<PublicLinkCapability> &incoming)
{
    if (incoming == m_incoming)
        return;
    m_incoming = incoming;
    Q_EMIT incomingChanged();
}

void PublicLinkModel::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void PublicLinkModel::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

void PublicLinkModel::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void PublicLinkModel::setDownloaded(const std::optional<QString> &file)
{
    if (file == m_downloaded)
        return;
    m_downloaded = file;
    Q_EMIT downloadedChanged();
}

// Clears busy before the sharing reservation is given back; a sharing model that is already gone
// is skipped.
void PublicLinkModel::releaseTransfer()
{
    setBusy(false);
    if (m_sharing)
        m_sharing->clearBusy();
}

PublicLinkFailure PublicLinkModel::publishFailure(const std::exception_ptr &error,
                                                  bool refusedStart)
{
    PublicLinkFailure failure = PublicLinkFailure::from(error);
    // Busy replaces the mapped kind only when the start was refused and the sharing model holds a
    // reservation at that moment.
    if (refusedStart && m_sharing && m_sharing->isBusy())
        failure.kind = PublicLinkFailure::Kind::Busy;
    m_lastFailure = failure;
    setError(failure.message);
    return failure;
}

std::optional<qint64> PublicLinkModel::availableAt(const QString &folder) const
{
    // An injected function, when set, replaces the volume query entirely.
    return m_availableCapacity ? m_availableCapacity(folder) : VaultDisk::availableCapacity(folder);
}

std::optional<LocalPublicLink> PublicLinkModel::linkWithID(const QString &id) const
{
    // A linear scan that returns a copy of the first record with that id.
    for (const LocalPublicLink &link : m_links) {
        if (link.id() == id)
            return link;
    }
    return std::nullopt;
}

void PublicLinkModel::reload()
{
    // Saved downloads are reloaded even without a session; the own links need the session's local
    // key to open.
    reloadSavedFiles();
    const std::optional<PublicLinkSession> session =
        m_sharing ? m_sharing->currentPublicLinkSession() : std::nullopt;
    // Without a session the list is emptied rather than kept, so links of an account that is no
    // longer signed in are not shown.
    if (!session) {
        m_links.clear();
        Q_EMIT linksChanged();
        return;
    }
    const QStringList entries = entriesOf(m_root);
    // Cleanup runs only while nothing is busy, since a running creation owns a folder whose state
    // is not written yet.
    if (!m_busy) {
        // Creations that never wrote their record. Names that are not UUIDs and links are
        // never touched.
        for (const QString &name : entries) {
            const QString folder = linkFolder(name);
            struct stat status {};
            // Skips names that do not parse as UUIDs, entries lstat cannot see, and symbolic
            // links, so a link never leads to a removal outside the root.
            if (!readsAsUuid(name) || !lstatOf(folder, status) || S_ISLNK(status.st_mode))
                continue;
            struct stat state {};
            // The folder is removed only when lstat fails with ENOENT; any other error, such as
            // permission denied, leaves it in place.
            if (!lstatOf(QDir(folder).filePath(QStringLiteral("state")), state) &&
                errno == ENOENT)
                VaultDisk::removeItemIgnoringErrors(folder);
        }
    }
    QList<LocalPublicLink> found;
    for (const QString &name : entries) {
        if (auto link = loadLink(name, *session))
            found.append(std::move(*link));
    }
    // Sorts descending by expiry text; a missing expiry reads as "9999", so those links come
    // before any expiry text that compares lower, and the stable sort keeps folder-name order for
    // ties.
    const auto sortKey = [](const LocalPublicLink &link) {
        return link.expiresAt.value_or(QStringLiteral("9999"));
    };
    std::stable_sort(found.begin(), found.end(),
                     [&](const LocalPublicLink &a, const LocalPublicLink &b) {
                         return sortKey(a) > sortKey(b);
                     });
    m_links = found;
    Q_EMIT linksChanged();
}

std::optional<LocalPublicLink> PublicLinkModel::loadLink(const QString &name,
                                                         const PublicLinkSession &session)
{
    if (!readsAsUuid(name))
        return std::nullopt;
    const QDir folder(linkFolder(name));
    const fileio::BoundedRead read =
        fileio::readBounded(folder.filePath(QStringLiteral("state")), recordLimit);
    // A state that cannot be read within the limit hides the link but leaves its folder.
    if (!read.ok())
        return std::nullopt;
    LocalPublicLink link;
    try {
        link = PublicLinkRecordCodec::open(*read.data, session.localKey, name);
    } catch (...) {
        return std::nullopt; // another account's or another link's record: the folder stays
    }
    // A ready link needs no snapshot or chunk caches, so they are deleted; this is skipped while
    // busy, when a transfer may be using them.
    if (!m_busy && link.ready) {
        ::unlink(QFile::encodeName(folder.filePath(QStringLiteral("source"))).constData());
        for (const QString &entry : entriesOf(folder.path())) {
            if (entry.startsWith(u"chunk-"))
                VaultDisk::removeItemIgnoringErrors(folder.filePath(entry));
        }
    }
    return link;
}

void PublicLinkModel::reloadSavedFiles()
{
    QList<LocalSharedFile> found;
    // Folders whose record is missing, broken or does not match its file are skipped, never
    // removed.
    for (const QString &name : entriesOf(m_downloadRoot)) {
        if (auto file = loadSavedFile(name))
            found.append(std::move(*file));
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const LocalSharedFile &a, const LocalSharedFile &b) {
                         return a.name < b.name; // code-point order, case-sensitive
                     });
    m_savedFiles = found;
    Q_EMIT savedFilesChanged();
}

std::optional<LocalSharedFile> PublicLinkModel::loadSavedFile(const QString &name) const
{
    if (!readsAsUuid(name))
        return std::nullopt;
    const QDir folder(downloadFolder(name));
    fileio::BoundedRead read =
        fileio::readBounded(folder.filePath(QStringLiteral("download.json")), recordLimit);
    // download.json is read first; receipt-pending.json is tried only when download.json cannot be
    // read.
    if (!read.ok())
        read = fileio::readBounded(folder.filePath(QStringLiteral("receipt-pending.json")),
                                   recordLimit);
    if (!read.ok())
        return std::nullopt;
    LocalSharedFile record;
    try {
        record = LocalSharedFile::fromJsonBytes(*read.data);
        // The record must name its own folder, and a name that validation rejects hides the record
        // before the name is joined into a path.
        if (record.id != name)
            return std::nullopt;
        SharingCrypto::validatedFileName(record.name);
    } catch (...) {
        return std::nullopt;
    }
    const QString file = folder.filePath(QStringLiteral("Files/") + record.name);
    struct stat status {};
    // The file must be a regular file, not a link, with exactly the recorded size: a 10-byte file
    // recorded as 12 bytes hides the record.
    if (!lstatOf(file, status) || !S_ISREG(status.st_mode) || status.st_size != record.byteCount)
        return std::nullopt;
    record.url = QUrl::fromLocalFile(file);
    return record;
}

void PublicLinkModel::saveLink(const LocalPublicLink &link, const PublicLinkSession &session)
{
    const QString folder = linkFolder(link.id());
    // errno is cleared so a failure that leaves errno at zero is reported as EEXIST.
    errno = 0;
    if (!fileio::makeFolder(folder))
        throw fileSystemError(folder, errno ? errno : EEXIST);
    fileio::writeAtomically(QDir(folder).filePath(QStringLiteral("state")),
                            PublicLinkRecordCodec::seal(link, session.localKey));
}

void PublicLinkModel::resetReceive()
{
    setDownloaded(std::nullopt);
    setError(std::nullopt);
    setStatus(QString());
    setProgress(0);
}

void PublicLinkModel::removeDownload(const LocalSharedFile &file)
{
    // Refused while busy, so a running download's folder is never removed from under it.
    if (m_busy)
        return;
    // Only a file in the current list, matched by both id and url, is removed; a stale or unknown
    // record does nothing.
    const bool listed = std::any_of(m_savedFiles.cbegin(), m_savedFiles.cend(),
                                    [&](const LocalSharedFile &saved) {
                                        return saved.id == file.id && saved.url == file.url;
                                    });
    if (!listed)
        return;
    try {
        SharingFiles::removeTree(downloadFolder(file.id));
    } catch (...) {
        // A removal failure is published, and the list is not reloaded.
        setError(errorDescription(std::current_exception()));
        return;
    }
    reloadSavedFiles();
}

} // namespace wm

#include "moc_publiclinkmodel.cpp"
