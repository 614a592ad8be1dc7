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
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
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

// Pieces that file bytes are read, sealed, written and hashed in: small enough that a piece is
// still in the processor's cache for the next step.
constexpr qint64 filePiece = 256 * 1024;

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
        // Read back in parts that are hashed while they are still in the processor's cache.
        QByteArray piece(qsizetype(filePiece), Qt::Uninitialized);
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
                const qint64 got = SharingFiles::readInto(
                    copy.get(), piece.data(), hashed, std::min<qint64>(upTo - hashed, piece.size()));
                if (got == 0)
                    throw VaultDisk::posixError(EIO); // shorter than the copy said it was
                digest.update(QByteArrayView(piece.constData(), got));
                hashed += got;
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

namespace {

// Hashes the bytes of a buffer on a thread of its own while they are still being produced:
// `publish` says how far the bytes are final, and the digest follows a piece behind, so
// hashing and producing take the time of the slower of the two instead of their sum.
class TrailingDigest {
public:
    explicit TrailingDigest(const char *bytes) : m_bytes(bytes), m_thread([this] { run(); }) {}
    // Stops the thread when the producer gave up (an exception passing through).
    ~TrailingDigest()
    {
        if (m_thread.joinable()) {
            stop(m_published);
            m_thread.join();
        }
    }
    TrailingDigest(const TrailingDigest &) = delete;
    TrailingDigest &operator=(const TrailingDigest &) = delete;

    // The bytes below `upTo` are final and are not written again.
    void publish(qint64 upTo)
    {
        m_published = upTo;
        m_state.store(upTo, std::memory_order_release);
        m_state.notify_one();
    }

    // The lower-case hexadecimal SHA-256 of the bytes below `length`, which are final.
    QString finish(qint64 length)
    {
        stop(length);
        m_thread.join();
        if (m_failure)
            std::rethrow_exception(m_failure);
        return QString::fromLatin1(m_digest.finish().toHex());
    }

private:
    // Set beside the length in `m_state` once nothing more is published.
    static constexpr qint64 stopped = qint64(1) << 62;

    void stop(qint64 upTo)
    {
        m_state.store(upTo | stopped, std::memory_order_release);
        m_state.notify_one();
    }

    void run()
    {
        try {
            qint64 hashed = 0;
            for (;;) {
                const qint64 state = m_state.load(std::memory_order_acquire);
                const qint64 upTo = state & ~stopped;
                if (upTo > hashed) {
                    m_digest.update(QByteArrayView(m_bytes + hashed, upTo - hashed));
                    hashed = upTo;
                }
                if (state & stopped)
                    return;
                if (!changesSoon(state))
                    m_state.wait(state, std::memory_order_acquire);
            }
        } catch (...) {
            m_failure = std::current_exception();
        }
    }

    // Watches the state for a moment before sleeping: the next piece is usually a fraction of
    // a millisecond away, less than waking a sleeping thread can take.
    bool changesSoon(qint64 state) const
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point until = Clock::now() + std::chrono::microseconds(500);
        do {
            for (int i = 0; i < 64; ++i) {
                if (m_state.load(std::memory_order_relaxed) != state)
                    return true;
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
        } while (Clock::now() < until);
        return false;
    }

    const char *m_bytes;
    crypto::Sha256Stream m_digest;
    std::atomic<qint64> m_state{0};
    qint64 m_published = 0; // the producer's own copy
    std::exception_ptr m_failure;
    std::thread m_thread; // last: starts once everything above is made
};

} // namespace

QString sealChunk(int source, qint64 offset, qint64 length, const QByteArray &key,
                  const QString &context, int cache, QByteArray &box,
                  const std::optional<QByteArray> &nonce)
{
    const qint64 boxSize = length + crypto::SealedBox::minimumCombinedSize;
    if (!box.isDetached()) // still shared with an earlier request: never written under it
        box = QByteArray();
    box.resize(qsizetype(boxSize));
    char *const sealed = box.data();
    const QByteArray nonceBytes = nonce ? *nonce : crypto::randomBytes(crypto::SealedBox::nonceSize);
    crypto::AesGcmSealStream stream(key, nonceBytes, context.toUtf8());
    std::memcpy(sealed, nonceBytes.constData(), size_t(nonceBytes.size()));
    if (::ftruncate(cache, boxSize) != 0)
        throw VaultDisk::posixError();

    // Each piece is sealed and written while it is still in the processor's cache; the digest
    // of the box follows on a thread of its own.
    constexpr qint64 head = crypto::SealedBox::nonceSize;
    QByteArray plain(qsizetype(std::min(filePiece, std::max<qint64>(length, 1))),
                     Qt::Uninitialized);
    TrailingDigest digest(sealed);
    qint64 written = 0; // bytes of the box already in the cache file
    const auto pass = [&](qint64 upTo) {
        digest.publish(upTo);
        SharingFiles::writeAt(cache, QByteArrayView(sealed + written, upTo - written), written);
        written = upTo;
    };
    for (qint64 done = 0; done < length;) {
        const qint64 want = std::min(filePiece, length - done);
        const qint64 got = SharingFiles::readInto(source, plain.data(), offset + done, want);
        if (got != want)
            throw TarnError::invalid("源文件读取不完整。");
        stream.update(QByteArrayView(plain.constData(), got), sealed + head + done);
        done += got;
        pass(head + done);
    }
    stream.finish(sealed + boxSize - crypto::SealedBox::tagSize);
    pass(boxSize);
    return digest.finish(boxSize);
}

void ensureFreeSpace(qint64 byteCount, std::optional<qint64> available)
{
    if (available && *available < byteCount + freeSpaceMargin)
        throw TarnError::unavailable("本机空间不足，请先清理文件。");
}

} // namespace PublicLinkFiles

} // namespace wm
