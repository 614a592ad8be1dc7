/*
 * Prepares the copies handed to other applications, one request at a time. prepareCopy passes each
 * request to the store's single-thread pool, which runs prepareCopyNow and carries its result or
 * exception back to the awaiting coroutine. prepareCopyNow refuses a linked root, creates the
 * root, and scans each UUID-named folder. While scanning it prunes expired entries, counts the
 * rest and sums their copy sizes. It then checks the entry and byte limits and calls
 * ClipActionFile::makeCopy, writing the receipt into the new folder before the file is copied.
 * Receipts are stored as compact JSON and read back through the bounded reader and fromJson.
 */
#include "preview/clipexternalopenstore.h"

#include "core/appidentity.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "preview/clippreviewactionerror.h"
#include "vault/vaultdisk.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrent>

#include <cerrno>
#include <sys/stat.h>

namespace wm {

namespace {

using Case = ClipPreviewActionError::Case;

const QDateTime &referenceDate()
{
    // Built once, on first use, and shared by every later call.
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

// The default argument reads errno when the call is made, so it must be called right after the
// failing system call, before anything else can change errno.
std::system_error systemError(int code = errno)
{
    return std::system_error(code, std::generic_category());
}

} // namespace

QByteArray ClipExternalOpenStore::Receipt::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("applicationID"), applicationID);
    object.insert(QStringLiteral("createdAt"), createdAt);
    object.insert(QStringLiteral("filename"), filename);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<ClipExternalOpenStore::Receipt>
ClipExternalOpenStore::Receipt::fromJson(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Rejects malformed text and any document whose top level is not an object, such as an array.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue application = object.value(QStringLiteral("applicationID"));
    const QJsonValue created = object.value(QStringLiteral("createdAt"));
    const QJsonValue filename = object.value(QStringLiteral("filename"));
    // createdAt must be a JSON number: a quoted "5" or a missing key rejects the whole receipt.
    if (!application.isString() || !created.isDouble() || !filename.isString())
        return std::nullopt;
    Receipt receipt{application.toString(), created.toDouble(), filename.toString()};
    // The filename is later joined after "/Files/", so a slash, "." or ".." would name something
    // other than a single file in that folder.
    if (receipt.filename.contains(QLatin1Char('/')) || receipt.filename == QLatin1String(".") ||
        receipt.filename == QLatin1String(".."))
        return std::nullopt;
    return receipt;
}

QString ClipExternalOpenStore::defaultRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QLatin1Char('/') + QString::fromLatin1(AppIdentifierPrefix) +
           QStringLiteral("/ExternalOpen");
}

double ClipExternalOpenStore::secondsSinceReferenceDate(const QDateTime &date)
{
    // Milliseconds divided by 1000: a moment 90.5 s after the reference gives 90.5, and an earlier
    // moment gives a negative number.
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

ClipExternalOpenStore::ClipExternalOpenStore(QString root, qint64 maximumBytes, int maximumEntries)
    : m_root(std::move(root)), m_maximumBytes(maximumBytes), m_maximumEntries(maximumEntries),
      m_queue(std::make_unique<QThreadPool>())
{
    // With a single thread, one request's count and total cannot be changed by another request
    // while it is working.
    m_queue->setMaxThreadCount(1);
}

ClipExternalOpenStore::~ClipExternalOpenStore()
{
    // Queued lambdas capture `this`, so the store must not be destroyed while one of them is still
    // waiting or running.
    m_queue->waitForDone();
}

std::optional<ClipExternalOpenStore::Receipt>
ClipExternalOpenStore::readReceipt(const QString &path)
{
    // Fails, and so yields nothing, for a link, an unreadable file or a file over
    // maximumReceiptBytes.
    const fileio::BoundedRead read = fileio::readBounded(path, maximumReceiptBytes);
    if (!read.ok())
        return std::nullopt;
    return Receipt::fromJson(*read.data);
}

ClipActionFile ClipExternalOpenStore::prepareCopyNow(const QString &source,
                                                     const QString &applicationID,
                                                     const QSet<QString> &running,
                                                     const QDateTime &now) const
{
    struct stat rootInfo {};
    // lstat does not follow a link, so a root that is itself a link is refused. A root that does
    // not exist yet falls through to be created.
    if (::lstat(QFile::encodeName(m_root).constData(), &rootInfo) == 0 && S_ISLNK(rootInfo.st_mode))
        throw ClipPreviewActionError(Case::unavailable);
    // Made with its missing parents, all 0700; an existing root gets 0700 too.
    if (!fileio::makeFolder(m_root, 0700))
        throw systemError();

    const double nowSeconds = secondsSinceReferenceDate(now);
    int count = 0;
    qint64 total = 0;
    for (const QString &name : VaultDisk::listFolder(m_root)) {
        // Hidden names and names that are not 36 characters long and a UUID are neither counted
        // nor pruned.
        if (name.startsWith(QLatin1Char('.')) || name.size() != 36 || !json::uuidFromText(name))
            continue;
        const QString folder = m_root + QLatin1Char('/') + name;
        struct stat info {};
        // lstat again: a link to a folder, or any entry that is not a folder, is skipped.
        if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        const std::optional<Receipt> receipt =
            readReceipt(folder + QStringLiteral("/receipt.json"));
        // An entry without a valid receipt is counted and fills the whole byte budget, so
        // remaining becomes 0 and every source of at least 1 byte gets exportLimit until that
        // entry is gone.
        if (!receipt) {
            ++count;
            total = m_maximumBytes;
            continue;
        }
        // Example: createdAt 0 and now 700,000 gives an age above 604,800, so the entry is pruned
        // unless its application is running.
        if (nowSeconds - receipt->createdAt > double(keepSeconds) &&
            !running.contains(receipt->applicationID)) {
            VaultDisk::removeItemIgnoringErrors(folder);
            // If removal failed and the folder is still there, the entry is counted like one that
            // was kept.
            if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
                continue;
        }
        ++count;
        struct stat copy {};
        const QString copyPath = folder + QStringLiteral("/Files/") + receipt->filename;
        // Only a regular file adds its size, and the sum is capped at m_maximumBytes, so
        // `remaining` below is never negative.
        if (::lstat(QFile::encodeName(copyPath).constData(), &copy) == 0 && S_ISREG(copy.st_mode))
            total = std::min(m_maximumBytes, total + qint64(copy.st_size));
    }

    struct stat sourceInfo {};
    // stat follows links, so the size is the target's; a failure throws with the errno of that
    // call.
    if (::stat(QFile::encodeName(source).constData(), &sourceInfo) != 0)
        throw systemError();
    const qint64 size = sourceInfo.st_size;
    // Entries are counted after pruning; an empty source is refused, whatever the count.
    if (count >= m_maximumEntries || size < 1)
        throw ClipPreviewActionError(Case::exportLimit);
    // Example: a 1 GiB budget with 900 MiB in use leaves 124 MiB, so a 200 MiB source throws.
    const qint64 remaining = m_maximumBytes - total;
    if (remaining < size)
        throw ClipPreviewActionError(Case::exportLimit);

    const Receipt receipt{applicationID, nowSeconds, QFileInfo(source).fileName()};
    // The receipt first: a request cut short leaves an entry that is pruned like any other.
    return ClipActionFile::makeCopy(
        source, m_root, remaining, [&receipt](const QString &directory) {
            // Written with mode 0600; if it throws, makeCopy fails and removes the new folder.
            fileio::writeAtomically(directory + QStringLiteral("/receipt.json"), receipt.toJson(),
                                    0600);
        });
}

QCoro::Task<ClipActionFile> ClipExternalOpenStore::prepareCopy(QString source,
                                                               QString applicationID,
                                                               QSet<QString> running, QDateTime now)
{
    // Shared between the coroutine and the pool thread; exactly one half of the pair is set by the
    // lambda.
    auto outcome = std::make_shared<std::pair<std::optional<ClipActionFile>, std::exception_ptr>>();
    QFuture<void> done =
        QtConcurrent::run(m_queue.get(), [this, source, applicationID, running, now, outcome] {
            try {
                // Exceptions cannot cross threads, so any failure is stored and rethrown once the
                // coroutine resumes.
                outcome->first = prepareCopyNow(source, applicationID, running, now);
            } catch (...) {
                outcome->second = std::current_exception();
            }
        });
    // Resumes this coroutine when the pool task has finished.
    co_await done;
    if (outcome->second)
        std::rethrow_exception(outcome->second);
    // Reached only when no exception was stored, so `first` holds the copy.
    co_return std::move(*outcome->first);
}

} // namespace wm
