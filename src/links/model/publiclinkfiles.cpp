#include "links/model/publiclinkfiles.h"

#include "core/async.h"
#include "core/crypto.h"
#include "core/jsoncoding.h"
#include "core/tarnerror.h"
#include "sharing/sharingcrypto.h"

#include "core/uniquefd.h"
#include "vault/vaultdisk.h"

#include <QFile>
#include <QUuid>
#include <algorithm>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace wm {

namespace {

QString recordContext(const QString &id)
{
    return QLatin1String(PublicLinkRecordCodec::label) + id;
}

bool isCanonicalLinkID(const QString &id)
{
    const QUuid uuid = QUuid::fromString(id);
    return !uuid.isNull() && uuid.toString(QUuid::WithoutBraces).toLower() == id;
}

} // namespace

QByteArray PublicLinkRecordCodec::seal(const LocalPublicLink &link, const QByteArray &key)
{
    return SharingCrypto::seal(json::encode(link.toJson()), key, recordContext(link.id()));
}

LocalPublicLink PublicLinkRecordCodec::open(const QByteArray &sealed, const QByteArray &key,
                                            const QString &id)
{
    if (!isCanonicalLinkID(id))
        throw TarnError::invalid("链接记录无效。");
    const QByteArray plaintext = SharingCrypto::open(sealed, key, recordContext(id));
    LocalPublicLink link = LocalPublicLink::fromJson(json::decodeObject(plaintext));
    if (link.capability.id != id || link.capability.key.size() != PublicLinkCapability::keySize)
        throw TarnError::invalid("链接记录不完整。");
    return link;
}

namespace PublicLinkFiles {

QCoro::Task<QString> sha256Hex(QString path, CancellationToken cancel)
{
    auto hash = [path, cancel] {
        const QByteArray digest = crypto::sha256OfFile(
            path, [cancel] { cancel.throwIfCancelled(); }, SharingCrypto::chunkSize);
        return QString::fromLatin1(digest.toHex());
    };
    const QString hex = co_await runInBackground(std::move(hash));
    co_return hex;
}

namespace {

// Runs on the thread pool: the copy on a thread of its own, the digest here.
Snapshot copyAndHash(const QString &from, const QString &to)
{
    std::mutex lock;
    std::condition_variable moved;
    qint64 copied = 0; // the copy's bytes below this are final
    bool finished = false;
    std::optional<SharingFiles::FileIdentity> identity;
    std::exception_ptr copyFailure;
    crypto::Sha256Stream digest; // made before the thread starts: nothing below throws past it
    std::exception_ptr hashFailure;
    std::thread copier([&] {
        try {
            identity = SharingFiles::copyFile(from, to, [&](qint64 upTo) {
                const std::lock_guard guard(lock);
                copied = upTo;
                moved.notify_one();
            });
        } catch (...) {
            copyFailure = std::current_exception();
        }
        const std::lock_guard guard(lock);
        finished = true;
        moved.notify_one();
    });

    try {
        UniqueFd copy;
        qint64 hashed = 0;
        for (;;) {
            qint64 upTo = 0;
            bool done = false;
            {
                std::unique_lock wait(lock);
                moved.wait(wait, [&] { return finished || copied > hashed; });
                upTo = copied;
                done = finished;
            }
            if (done && copyFailure)
                break;
            if (upTo > hashed && !copy.isValid()) {
                copy = UniqueFd(::open(QFile::encodeName(to).constData(),
                                       O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
                if (!copy.isValid())
                    throw VaultDisk::posixError();
            }
            while (hashed < upTo) {
                const QByteArray piece = SharingFiles::readAt(
                    copy.get(), hashed, std::min(upTo - hashed, SharingCrypto::chunkSize));
                if (piece.isEmpty())
                    throw VaultDisk::posixError(EIO); // shorter than the copy said it was
                digest.update(piece);
                hashed += piece.size();
            }
            if (done)
                break;
        }
    } catch (...) {
        hashFailure = std::current_exception();
    }
    copier.join();
    if (copyFailure)
        std::rethrow_exception(copyFailure);
    if (hashFailure) {
        ::unlink(QFile::encodeName(to).constData());
        std::rethrow_exception(hashFailure);
    }
    return Snapshot{*identity, QString::fromLatin1(digest.finish().toHex())};
}

} // namespace

QCoro::Task<Snapshot> snapshotWithDigest(QString from, QString to)
{
    auto work = [from, to] { return copyAndHash(from, to); };
    const Snapshot made = co_await runInBackground(std::move(work));
    co_return made;
}

void ensureFreeSpace(qint64 byteCount, std::optional<qint64> available)
{
    if (available && *available < byteCount + freeSpaceMargin)
        throw TarnError::unavailable("本机空间不足，请先清理文件。");
}

} // namespace PublicLinkFiles

} // namespace wm
