/*
 * Holds the sharing side's state for the interface: identity, profile, status, busy and error,
 * contacts, pending outgoing transfers and saved downloads, each published through its change
 * signal. The constructor fills missing archive collaborators with stubs, then starts up. The
 * identity is read either in place or on `identityReaders` in the background. `finishStartUp` then
 * creates the root folder, recovers an interrupted account switch, clears abandoned transfer
 * folders, and reloads contacts, pending transfers and saved files from disk. Coroutines held in
 * `m_awaitingIdentity` resume when the background read ends. Detail changes announce once at the
 * end of a refresh.
 */
#include "sharing/sharingmodel.h"

#include "core/apperror.h"
#include "core/base64.h"
#include "core/errordescription.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "core/neverresumed.h"
#include "platform/appfolders.h"
#include "sharing/sharingaccountarchive.h"
#include "sharing/sharingcrypto.h"
#include "sharing/sharingfiletransfer.h"
#include "vault/vaultdisk.h"

#include <QDir>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>

namespace wm {

namespace {

bool isUuidText(const QString &text)
{
    return json::uuidFromText(text).has_value();
}

bool exists(const QString &path)
{
    // `lstat` is used, so a link counts as existing even when its target is missing, and no link
    // is followed.
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// The ISO 8601 form with date, time and zone and no fractional seconds.
std::optional<QDateTime> parseDefaultIsoDate(const QString &text)
{
    // The pattern runs before Qt parses, so texts that Qt::ISODate would also take, such as
    // fractional seconds or a date without a time, are refused.
    static const QRegularExpression form(
        QStringLiteral("\\A\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:?\\d{2})\\z"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    // The pattern checks only the shape; Qt still rejects impossible values such as month 13.
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QJsonObject> readObject(const QString &path, qint64 maximumBytes)
{
    // Any read that `readBounded` does not report as ok, and any text that is not a JSON object,
    // gives none alike. Callers therefore treat a damaged record like an absent one.
    const fileio::BoundedRead read = fileio::readBounded(path, maximumBytes);
    if (!read.ok())
        return std::nullopt;
    try {
        return json::decodeObject(*read.data);
    } catch (const json::DecodingError &) {
        return std::nullopt;
    }
}

constexpr qint64 recordLimit = 1024 * 1024;

// The order of a file browser: runs of digits compare by value ("File 9" before "File 10"),
// the rest without regard to case and by the locale.
int naturalOrder(const QString &a, const QString &b)
{
    // Both names are walked run by run. When both sides start with a digit, their digit runs are
    // compared; otherwise the non-digit runs are. If only one side starts with a digit, its
    // non-digit run is empty and sorts first, so a digit comes before a letter. Example: for "File
    // 9" and "File 10", "file " folds equal, then 9 has one digit against two, giving -1.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype endA = i, endB = j;
            while (endA < a.size() && a.at(endA).isDigit())
                ++endA;
            while (endB < b.size() && b.at(endB).isDigit())
                ++endB;
            // Compare by value without converting: drop leading zeros, then length, then digits.
            QStringView digitsA = QStringView(a).mid(i, endA - i);
            QStringView digitsB = QStringView(b).mid(j, endB - j);
            // Leading zeros are dropped down to one digit, so "007" and "7" compare equal and "0"
            // stays "0".
            while (digitsA.size() > 1 && digitsA.front() == u'0')
                digitsA = digitsA.mid(1);
            while (digitsB.size() > 1 && digitsB.front() == u'0')
                digitsB = digitsB.mid(1);
            if (digitsA.size() != digitsB.size())
                return digitsA.size() < digitsB.size() ? -1 : 1;
            if (const int order = digitsA.compare(digitsB))
                return order;
            i = endA;
            j = endB;
            continue;
        }
        qsizetype endA = i, endB = j;
        while (endA < a.size() && !a.at(endA).isDigit())
            ++endA;
        while (endB < b.size() && !b.at(endB).isDigit())
            ++endB;
        const QString textA = a.mid(i, endA - i).toCaseFolded();
        const QString textB = b.mid(j, endB - j).toCaseFolded();
        if (const int order = QString::localeAwareCompare(textA, textB))
            return order;
        i = endA;
        j = endB;
    }
    // When one name runs out first, the name with characters left sorts later; the result is 0
    // only when both are used up.
    return (a.size() - i > 0) - (b.size() - j > 0);
}

} // namespace

SharingModel::SharingModel(QString root, Collaborators collaborators, QObject *parent)
    : QObject(parent), m_root(std::move(root)), m_collaborators(std::move(collaborators)),
      m_status(tr8("创建分享身份，与你的好友互传文件。"))
{
    // The stubs for archiving and removing throw, so a model built without them fails those
    // actions with a message. The load stub reports that no archived identity exists.
    if (!m_collaborators.archiveIdentity)
        m_collaborators.archiveIdentity = [](const SharingIdentity &) {
            throw AppError::unavailable("账户归档未配置。");
        };
    if (!m_collaborators.removeArchivedIdentity)
        m_collaborators.removeArchivedIdentity = [](const QString &) {
            throw AppError::unavailable("账户归档未配置。");
        };
    if (!m_collaborators.loadArchivedIdentity)
        m_collaborators.loadArchivedIdentity = [](const QString &) {
            return std::optional<SharingIdentity>();
        };
    // Start-up runs last, after every collaborator is filled in, because it may read the identity
    // and finish right away.
    startUp();
}

QString SharingModel::defaultRoot()
{
    return platform::appSupportDirectory() + QStringLiteral("/Sharing");
}

void SharingModel::setError(const std::optional<QString> &error)
{
    publish(m_error, error, &SharingModel::errorChanged);
}

void SharingModel::setProfile(const std::optional<SharingUser> &profile)
{
    publish(m_profile, profile, &SharingModel::profileChanged);
}

void SharingModel::setStatus(const QString &status)
{
    publish(m_status, status, &SharingModel::statusChanged);
}

void SharingModel::setBusy(bool busy)
{
    publish(m_isBusy, busy, &SharingModel::isBusyChanged);
}

void SharingModel::storeManifest(const QString &id, const ShareManifest &manifest)
{
    const auto found = m_manifests.constFind(id);
    // An equal entry is skipped, so reloading the same manifest does not redraw the rows.
    if (found != m_manifests.constEnd() && *found == manifest)
        return;
    m_manifests.insert(id, manifest);
    noteMessageDetails();
}

void SharingModel::storeDownload(const QString &id, const QString &file)
{
    const auto found = m_downloads.constFind(id);
    if (found != m_downloads.constEnd() && *found == file)
        return;
    m_downloads.insert(id, file);
    noteMessageDetails();
}

void SharingModel::noteMessageDetails()
{
    m_messageDetailsStale = true;
    // A refresh publishes its lists first and opens their manifests after: its rows are drawn
    // again once, when it ends.
    if (!m_refreshing)
        announceMessageDetails();
}

void SharingModel::announceMessageDetails()
{
    // `exchange` clears the flag before emitting, so a second call without new details emits
    // nothing.
    if (!std::exchange(m_messageDetailsStale, false))
        return;
    Q_EMIT messageDetailsChanged();
}

std::optional<QString> SharingModel::registeredToken() const
{
    if (!m_identity || !m_identity->registered)
        return std::nullopt;
    return m_identity->token;
}

std::optional<QString> SharingModel::friendCode() const
{
    if (!m_profile)
        return std::nullopt;
    return friendCodeOf(*m_profile);
}

QString SharingModel::friendCodeOf(const SharingUser &user)
{
    // The friend code carries the whole public user record, as Base64url-encoded JSON, in the
    // query of a wrenmantle URL.
    return QStringLiteral("wrenmantle://friend?data=") +
           base64::encodeUrl(json::encode(user.toJson()));
}

void SharingModel::startUp()
{
    // With background readers, start-up is deferred and the model stays busy until
    // `readIdentityThenStart` ends. Otherwise the identity is loaded in place, and a failure
    // leaves the model not started with only the error set.
    if (m_collaborators.identityReaders) {
        m_readingIdentity = true;
        setBusy(true);
        readIdentityThenStart();
        return;
    }
    try {
        m_identity = m_collaborators.loadIdentity();
    } catch (...) {
        setError(errorDescription(std::current_exception()));
        return;
    }
    finishStartUp();
}

QCoro::Task<> SharingModel::readIdentityThenStart()
{
    std::optional<SharingIdentity> identity;
    std::exception_ptr failure;
    try {
        identity = co_await readIdentity();
    } catch (...) {
        failure = std::current_exception();
    }
    m_readingIdentity = false;
    // A failed read (a locked keyring whose prompt was dismissed) leaves the start-up to be
    // finished by the next read, as one in place would.
    if (failure) {
        setError(errorDescription(failure));
    } else {
        m_identity = std::move(identity);
        finishStartUp();
    }
    setBusy(false);
    // What waited for the identity goes on in the order it came; a model destroyed by one of
    // them leaves the rest waiting.
    const QPointer<SharingModel> holder(this);
    // The list is taken out first, so a coroutine that queues again while resumed lands in a fresh
    // `m_awaitingIdentity`, not in the vector being walked.
    const std::vector<std::coroutine_handle<>> waiting = std::exchange(m_awaitingIdentity, {});
    for (const std::coroutine_handle<> coroutine : waiting) {
        if (!holder)
            break;
        coroutine.resume();
    }
}

QCoro::Task<std::optional<SharingIdentity>> SharingModel::readIdentity()
{
    // Without readers, the load runs on the calling thread.
    if (!m_collaborators.identityReaders)
        co_return m_collaborators.loadIdentity();
    const QPointer<SharingModel> holder(this);
    std::optional<SharingIdentity> identity;
    std::exception_ptr failure;
    // Named work and task: GCC 12 destroys temporaries of a co_await expression twice.
    auto work = [load = m_collaborators.loadIdentity] { return load(); };
    QCoro::Task<std::optional<SharingIdentity>> reading =
        runInBackground(m_collaborators.identityReaders, std::move(work));
    try {
        identity = co_await reading;
    } catch (...) {
        failure = std::current_exception();
    }
    // This is checked after the await: a model destroyed meanwhile goes to NeverResumed before
    // anything is returned or rethrown.
    if (!holder)
        co_await NeverResumed{};
    if (failure)
        std::rethrow_exception(failure);
    co_return identity;
}

// Returns false, and leaves `m_startedUp` unset, when the root cannot be made or the account
// recovery throws. `ensureStartedUp` then repeats the whole step on its next call.
bool SharingModel::finishStartUp()
{
    // An identity that the service has not yet accepted is kept but not shown as a profile.
    if (m_identity && m_identity->registered)
        setProfile(m_identity->user);
    if (!fileio::makeFolder(m_root)) {
        setError(LocalizedText(QStringLiteral("无法创建文件夹“{{0}}”。"),
                                 {QFileInfo(m_root).fileName()})
                     .resolved());
        return false;
    }
    // An account switch that was interrupted is finished or undone before anything is read.
    try {
        // `recoverTransition` receives the current user's id, or none when there is no identity.
        SharingAccountArchive::recoverTransition(
            m_root, m_identity ? std::optional<QString>(m_identity->user.id) : std::nullopt);
    } catch (...) {
        setError(errorDescription(std::current_exception()));
        return false;
    }
    // Abandoned folders are cleared before the reloads, so the reloads list only what remains.
    removeAbandonedTransferFolders();
    loadContacts();
    reloadPendingTransfers();
    reloadSavedFiles();
    m_startedUp = true;
    return true;
}

bool SharingModel::ensureStartedUp()
{
    return m_startedUp || finishStartUp();
}

void SharingModel::loadContacts()
{
    // A damaged file gives no pins and no message; it is replaced by the next pin.
    const fileio::BoundedRead read =
        fileio::readBounded(QDir(m_root).filePath(QStringLiteral("contacts.json")), 64 << 20);
    if (!read.ok())
        return;
    try {
        const QJsonObject object = json::decodeObject(*read.data);
        QHash<QString, SharingUser> users;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isObject())
                throw json::DecodingError(QStringLiteral("contact is not an object"));
            users.insert(it.key(), SharingUser::fromJson(it.value().toObject()));
        }
        // Users are gathered in a local hash and assigned only when the whole file decodes, so one
        // bad entry empties the pins instead of keeping some of them.
        m_knownUsers = users;
    } catch (const json::DecodingError &) {
        m_knownUsers.clear();
    }
    // Reached after either outcome of decoding; a file that cannot be read returns earlier without
    // marking details stale.
    noteMessageDetails();
}

void SharingModel::removeAbandonedTransferFolders()
{
    const QString outgoing = QDir(m_root).filePath(QStringLiteral("Outgoing"));
    try {
        for (const QString &name : VaultDisk::listFolder(outgoing)) {
            const QString entry = QDir(outgoing).filePath(name);
            if (isUuidText(name) && !exists(QDir(entry).filePath(QStringLiteral("transfer.json"))))
                VaultDisk::removeItemIgnoringErrors(entry);
        }
    } catch (const std::exception &) {
    }

    // A failure while listing Outgoing ends only that pass; the Downloads pass still runs.
    const QString downloads = QDir(m_root).filePath(QStringLiteral("Downloads"));
    QStringList names;
    try {
        names = VaultDisk::listFolder(downloads);
    } catch (const std::exception &) {
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString &name : names) {
        if (!isUuidText(name))
            continue;
        const QDir entry(QDir(downloads).filePath(name));
        if (exists(entry.filePath(QStringLiteral("download.json"))))
            continue;
        const auto state =
            readObject(entry.filePath(QStringLiteral("partial-state.json")), recordLimit);
        if (!state)
            continue;
        const QJsonValue expiresAt = state->value(QStringLiteral("expiresAt"));
        if (!expiresAt.isString())
            continue;
        const auto expiry = parseDefaultIsoDate(expiresAt.toString());
        // A date that does not parse keeps the folder, as does one still in the future; a date
        // equal to now lets removal go ahead.
        if (!expiry || *expiry > now)
            continue;
        QStringList files;
        try {
            files = VaultDisk::listFolder(entry.filePath(QStringLiteral("Files")));
        } catch (const std::exception &) {
        }
        if (files.isEmpty())
            VaultDisk::removeItemIgnoringErrors(entry.path());
    }
}

void SharingModel::reloadPendingTransfers()
{
    const QString outgoing = QDir(m_root).filePath(QStringLiteral("Outgoing"));
    QList<PendingShare> transfers;
    QStringList names;
    try {
        names = VaultDisk::listFolder(outgoing);
    } catch (const std::exception &) {
    }
    for (const QString &name : names) {
        const QDir entry(QDir(outgoing).filePath(name));
        const auto object =
            readObject(entry.filePath(QStringLiteral("transfer.json")), recordLimit);
        if (!object)
            continue;
        try {
            const PendingShare transfer = PendingShare::fromJson(*object);
            const QUrl source = QUrl::fromLocalFile(entry.filePath(QStringLiteral("source")));
            // A record is listed only when its id is UUID text and its `sourceURL` names the
            // source file inside its own folder. Path segments are normalised on both sides before
            // comparing, so a "." segment does not break the match. Records that fail to decode
            // are skipped.
            if (isUuidText(transfer.id) &&
                transfer.sourceURL.adjusted(QUrl::NormalizePathSegments) ==
                    source.adjusted(QUrl::NormalizePathSegments))
                transfers.append(transfer);
        } catch (const json::DecodingError &) {
        }
    }
    // Sorting by id makes the published order independent of the order in which `listFolder`
    // returns names.
    std::sort(transfers.begin(), transfers.end(),
              [](const PendingShare &a, const PendingShare &b) { return a.id < b.id; });
    publish(m_pendingTransfers, transfers, &SharingModel::pendingTransfersChanged);
}

// A folder counts as a saved file only when its record decodes, its name passes
// `validatedFileName`, its id is UUID text equal to the folder's own name, and Files/<name> is a
// finished copy of exactly `byteCount` bytes. The file's path is stored through `storeDownload`
// before the record is returned.
std::optional<LocalSharedFile> SharingModel::savedFile(const QString &folder)
{
    const auto object =
        readObject(QDir(folder).filePath(QStringLiteral("download.json")), recordLimit);
    if (!object)
        return std::nullopt;
    LocalSharedFile record;
    try {
        record = LocalSharedFile::fromJson(*object);
        SharingCrypto::validatedFileName(record.name);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    if (!isUuidText(record.id) || record.id != QFileInfo(folder).fileName())
        return std::nullopt;
    const QString file = QDir(folder).filePath(QStringLiteral("Files/") + record.name);
    if (!SharingFiles::isFinishedCopy(file, record.byteCount))
        return std::nullopt;
    storeDownload(record.id, file);
    record.url = QUrl::fromLocalFile(file);
    return record;
}

void SharingModel::reloadSavedFiles()
{
    const QString downloads = QDir(m_root).filePath(QStringLiteral("Downloads"));
    QList<LocalSharedFile> files;
    QStringList names;
    try {
        names = VaultDisk::listFolder(downloads);
    } catch (const std::exception &) {
    }
    for (const QString &name : names) {
        if (auto file = savedFile(QDir(downloads).filePath(name)))
            files.append(*file);
    }
    // A stable sort keeps `listFolder` order among names that `naturalOrder` calls equal, such as
    // "a7" and "a007".
    std::stable_sort(files.begin(), files.end(),
                     [](const LocalSharedFile &a, const LocalSharedFile &b) {
                         return naturalOrder(a.name, b.name) < 0;
                     });
    publish(m_savedFiles, files, &SharingModel::savedFilesChanged);
}

} // namespace wm

#include "moc_sharingmodel.cpp"
