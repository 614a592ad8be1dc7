/*
 * Seals and opens each own link's local record, and does the file work behind publishing: hashing
 * a file, copying it into a private snapshot while hashing the copy, sealing one upload chunk into
 * a box and a cache file, and checking free space. The record codec binds each sealed record to
 * its link id through the associated data, so a record moved into another link's folder fails to
 * open. The two asynchronous helpers hand their blocking work to runInBackground and resume with
 * its result. sealChunk and ensureFreeSpace run on the calling thread.
 */
#include "links/model/publiclinkfiles.h"

#include "core/apperror.h"
#include "core/async.h"
#include "core/crypto.h"
#include "core/jsoncoding.h"
#include "sharing/sharingcrypto.h"

#include "core/uniquefd.h"
#include "vault/vaultdisk.h"

#include <QFile>
#include <QUuid>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace wm {

namespace {

// Used for both sealing and opening, so a record sealed under one id never opens under another.
QString recordContext(const QString &id)
{
    return QLatin1String(PublicLinkRecordCodec::label) + id;
}

// Accepts only the text QUuid prints without braces in lower case; braced or upper-case text that
// QUuid still parses fails because the round trip does not match.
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
        throw AppError::invalid("链接记录无效。");
    const QByteArray plaintext = SharingCrypto::open(sealed, key, recordContext(id));
    LocalPublicLink link = LocalPublicLink::fromJson(json::decodeObject(plaintext));
    // Even after the record decrypts, it is rejected when its inner id disagrees with the folder
    // it was read from or its capability key has the wrong size.
    if (link.capability.id != id || link.capability.key.size() != PublicLinkCapability::keySize)
        throw AppError::invalid("链接记录不完整。");
    return link;
}

namespace PublicLinkFiles {

QCoro::Task<QString> sha256Hex(QString path, CancellationToken cancel)
{
    // The lambda holds copies of the path and token because it runs on another thread after this
    // coroutine suspends; the per-piece callback lets a cancellation stop the hash between reads.
    auto hash = [path, cancel] {
        const QByteArray digest = crypto::sha256OfFile(
            path, [cancel] { cancel.throwIfCancelled(); }, SharingCrypto::chunkSize);
        return QString::fromLatin1(digest.toHex());
    };
    const QString hex = co_await runInBackground(std::move(hash));
    co_return hex;
}

namespace {

// Pieces that file bytes are read, sealed, written and hashed in: small enough that a piece is
// still in the processor's cache for the next step.
constexpr qint64 filePiece = 256 * 1024;

// Runs on the thread pool: the copy on a thread of its own, the digest here.
Snapshot copyAndHash(const QString &from, const QString &to)
{
    // State shared by the copier thread and this one, guarded by `lock`: `copied` only grows, and
    // `finished` turns true once, after `identity` or `copyFailure` is set, so those two are read
    // without the lock only after join.
    std::mutex lock;
    std::condition_variable moved;
    qint64 copied = 0; // the copy's bytes below this are final
    bool finished = false;
    std::optional<SharingFiles::FileIdentity> identity;
    std::exception_ptr copyFailure;
    // Made before the copier starts: nothing below throws past it.
    crypto::Sha256Stream digest;
    QByteArray part(qsizetype(filePiece), Qt::Uninitialized);
    std::exception_ptr hashFailure;
    // Captures the locals by reference; it is joined below on every path, so they outlive it.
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
        // Set after a failure too, so the waiting loop always wakes and ends.
        const std::lock_guard guard(lock);
        finished = true;
        moved.notify_one();
    });

    try {
        UniqueFd copy;
        qint64 hashed = 0;
        // Read back in parts, each hashed as it comes.
        for (;;) {
            qint64 upTo = 0;
            bool done = false;
            {
                std::unique_lock wait(lock);
                // Wakes only for new final bytes or the copy's end; a spurious wakeup just checks
                // the predicate again.
                moved.wait(wait, [&] { return finished || copied > hashed; });
                upTo = copied;
                done = finished;
            }
            // After a failed copy nothing more is hashed; that failure is rethrown after join.
            if (done && copyFailure)
                break;
            // The copy is opened only once it holds bytes, so an empty source ends the loop with
            // nothing opened and the digest of zero bytes.
            if (upTo > hashed && !copy.isValid()) {
                copy = UniqueFd(::open(QFile::encodeName(to).constData(),
                                       O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
                if (!copy.isValid())
                    throw VaultDisk::posixError();
            }
            // Reads from `hashed` up to the final mark in pieces of at most 256 KiB: with upTo at
            // 600 KiB and hashed at 0, the reads are 256, 256 and 88 KiB.
            while (hashed < upTo) {
                const qint64 got = SharingFiles::readInto(copy.get(), part.data(), hashed,
                                                          std::min(filePiece, upTo - hashed));
                if (got == 0)
                    throw VaultDisk::posixError(EIO); // shorter than the copy said it was
                digest.update(QByteArrayView(part.constData(), got));
                hashed += got;
            }
            if (done)
                break;
        }
    } catch (...) {
        hashFailure = std::current_exception();
    }
    // Joined before anything is rethrown, so the thread never outlives the locals it refers to.
    copier.join();
    // A copy failure is rethrown in preference to a hash failure; only a hash failure unlinks the
    // copy here.
    if (copyFailure)
        std::rethrow_exception(copyFailure);
    if (hashFailure) {
        ::unlink(QFile::encodeName(to).constData());
        std::rethrow_exception(hashFailure);
    }
    // Reached only when the copier ended without failure, so `identity` holds a value.
    return Snapshot{*identity, QString::fromLatin1(digest.finish().toHex())};
}

} // namespace

QCoro::Task<Snapshot> snapshotWithDigest(QString from, QString to)
{
    auto work = [from, to] { return copyAndHash(from, to); };
    const Snapshot made = co_await runInBackground(std::move(work));
    co_return made;
}

// Box layout: the nonce first, then the ciphertext at the plaintext's offsets shifted by the nonce
// size, then the tag at the end.
QString sealChunk(int source, qint64 offset, qint64 length, const QByteArray &key,
                  const QString &context, int cache, QByteArray &box,
                  const std::optional<QByteArray> &nonce)
{
    const qint64 boxSize = length + crypto::SealedBox::minimumCombinedSize;
    if (!box.isDetached()) // still shared with an earlier request: never written under it
        box = QByteArray();
    box.resize(qsizetype(boxSize));
    char *const sealed = box.data();
    // A given nonce makes the box the same for the same key, context and bytes; without one, each
    // call draws a fresh random nonce.
    const QByteArray nonceBytes = nonce ? *nonce : crypto::randomBytes(crypto::SealedBox::nonceSize);
    crypto::AesGcmSealStream stream(key, nonceBytes, context.toUtf8());
    std::memcpy(sealed, nonceBytes.constData(), size_t(nonceBytes.size()));
    // The cache file is cut to the box's size first, so no bytes of a longer earlier box remain
    // past its end.
    if (::ftruncate(cache, boxSize) != 0)
        throw VaultDisk::posixError();

    // Each piece is sealed, hashed and written while it is still in the processor's cache.
    constexpr qint64 head = crypto::SealedBox::nonceSize;
    // The buffer has at least one byte; for a zero-length chunk the loop never runs, and only the
    // nonce and the tag are written and hashed.
    QByteArray plain(qsizetype(std::min(filePiece, std::max<qint64>(length, 1))),
                     Qt::Uninitialized);
    crypto::Sha256Stream digest;
    qint64 written = 0; // bytes of the box already in the cache file
    // Hashes and writes the sealed bytes from `written` up to `upTo`, so each byte of the box is
    // hashed and written once, in order.
    const auto pass = [&](qint64 upTo) {
        digest.update(QByteArrayView(sealed + written, upTo - written));
        SharingFiles::writeAt(cache, QByteArrayView(sealed + written, upTo - written), written);
        written = upTo;
    };
    for (qint64 done = 0; done < length;) {
        const qint64 want = std::min(filePiece, length - done);
        const qint64 got = SharingFiles::readInto(source, plain.data(), offset + done, want);
        // A short read means the source ended inside the chunk; a short chunk is never sealed.
        if (got != want)
            throw AppError::invalid("源文件读取不完整。");
        stream.update(QByteArrayView(plain.constData(), got), sealed + head + done);
        done += got;
        // The first pass also carries the nonce, since `written` starts at 0 and the mark is head
        // + done.
        pass(head + done);
    }
    // The tag fills the last tagSize bytes of the box; the final pass writes and hashes them.
    stream.finish(sealed + boxSize - crypto::SealedBox::tagSize);
    pass(boxSize);
    return QString::fromLatin1(digest.finish().toHex());
}

void ensureFreeSpace(qint64 byteCount, std::optional<qint64> available)
{
    // For a 1 GiB need, at least 1,140,850,688 bytes (1 GiB + 64 MiB) must be available; an absent
    // figure skips the check.
    if (available && *available < byteCount + freeSpaceMargin)
        throw AppError::unavailable("本机空间不足，请先清理文件。");
}

} // namespace PublicLinkFiles

} // namespace wm
