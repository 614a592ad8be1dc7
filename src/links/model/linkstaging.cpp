#include "links/model/linkstaging.h"

#include "core/errordescription.h"
#include "core/fileio.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrent>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wm {

namespace {

// The alignment of memory, offsets and lengths that writes past the page cache need.
constexpr qint64 directBlock = 4096;

struct FreeMemory {
    void operator()(char *bytes) const { std::free(bytes); }
};

} // namespace

struct LinkStagingFile::State {
    QString path;
    UniqueFd fd;
    crypto::Sha256Stream digest;
    qint64 hashed = 0;      // bytes of the kept head read back and hashed so far
    bool shortened = false; // the file ended before the head it was cut to
    bool directTried = false;
    bool direct = false;    // writes go past the page cache
    std::exception_ptr error;
    std::unique_ptr<char, FreeMemory> room;
    qsizetype roomSize = 0;

    // Reads [hashed, upTo) back in pieces that stay in the processor's cache and hashes them.
    void hashUpTo(qint64 upTo)
    {
        constexpr qint64 pieceSize = 256 * 1024;
        QByteArray piece(qsizetype(std::min(pieceSize, std::max<qint64>(upTo - hashed, 0))),
                         Qt::Uninitialized);
        while (hashed < upTo && !shortened) {
            const size_t wanted = size_t(std::min<qint64>(pieceSize, upTo - hashed));
            const ssize_t got = ::pread(fd.get(), piece.data(), wanted, hashed);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                throw fileSystemError(path, errno);
            }
            if (got == 0) {
                shortened = true;
                break;
            }
            digest.update(QByteArrayView(piece.constData(), got));
            hashed += got;
        }
    }

    bool setDirect(bool on)
    {
        const int flags = ::fcntl(fd.get(), F_GETFL);
        if (flags < 0 || ::fcntl(fd.get(), F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) != 0)
            return false;
        direct = on;
        return true;
    }

    void stopDirect()
    {
        if (!setDirect(false))
            throw fileSystemError(path, errno);
    }

    // Writes whole blocks past the page cache where the file system takes them there, and
    // anything else (the end of the last chunk; all of it elsewhere) through the page cache.
    void writeAt(const char *bytes, qint64 length, qint64 offset)
    {
        if (!directTried) {
            directTried = true;
            setDirect(true);
        }
        qint64 done = 0;
        while (done < length) {
            const char *from = bytes + done;
            const qint64 at = offset + done;
            qint64 piece = length - done;
            if (direct) {
                if (at % directBlock == 0 && quintptr(from) % directBlock == 0 &&
                    piece >= directBlock)
                    piece -= piece % directBlock;
                else
                    stopDirect();
            }
            const ssize_t put = ::pwrite(fd.get(), from, size_t(piece), at);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EINVAL && direct) { // stricter alignment than ours
                    stopDirect();
                    continue;
                }
                throw fileSystemError(path, errno);
            }
            if (put == 0)
                throw fileSystemError(path, EIO);
            done += put;
        }
    }
};

LinkStagingFile::LinkStagingFile(const QString &path, qint64 length, bool flushNow)
    : m_state(std::make_shared<State>()), m_length(length)
{
    m_state->path = path;
    m_state->fd = UniqueFd(::open(QFile::encodeName(path).constData(),
                                  O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    const int fd = m_state->fd.get();
    if (fd < 0 || ::ftruncate(fd, length) != 0)
        throw fileSystemError(path, errno);
    m_step = QtConcurrent::run([state = m_state, length, flushNow] {
        try {
            state->hashUpTo(length);
            if (flushNow && ::fdatasync(state->fd.get()) != 0)
                throw fileSystemError(state->path, errno);
        } catch (...) {
            state->error = std::current_exception();
        }
    });
}

LinkStagingFile::~LinkStagingFile()
{
    waitForFinished();
}

void LinkStagingFile::waitForFinished()
{
    m_step.waitForFinished();
    m_hashing.waitForFinished();
}

std::span<char> LinkStagingFile::room(qsizetype length)
{
    State &state = *m_state;
    if (length > state.roomSize) {
        const qsizetype size = (length + directBlock - 1) / directBlock * directBlock;
        state.room.reset(static_cast<char *>(std::aligned_alloc(directBlock, size_t(size))));
        if (!state.room)
            throw std::bad_alloc();
        state.roomSize = size;
    }
    return {state.room.get(), size_t(length)};
}

void LinkStagingFile::append(qsizetype length, const QString &checkpointPath,
                             const QByteArray &checkpoint)
{
    const qint64 offset = m_length;
    m_length += length;
    const char *const bytes = m_state->room.get();
    m_step = QtConcurrent::run([state = m_state, bytes, length, offset, checkpointPath,
                                checkpoint] {
        try {
            state->writeAt(bytes, length, offset);
            if (::fdatasync(state->fd.get()) != 0)
                throw fileSystemError(state->path, errno);
            // The checkpoint follows the data it counts onto the disk and need not wait for
            // the disk itself: after a crash an older, empty or missing one only makes the next
            // attempt start earlier.
            fileio::replaceWithoutFlush(checkpointPath, checkpoint);
        } catch (...) {
            state->error = std::current_exception();
        }
    });
    // The same bytes as they go to the disk, on another thread of the pool.
    m_hashing = QtConcurrent::run(
        [state = m_state, bytes, length] { state->digest.update(QByteArrayView(bytes, length)); });
}

QCoro::Task<> LinkStagingFile::wait()
{
    const QFuture<void> step = m_step;
    co_await step;
    const QFuture<void> hashing = m_hashing;
    co_await hashing;
}

std::exception_ptr LinkStagingFile::takeFailure()
{
    waitForFinished();
    return std::exchange(m_state->error, nullptr);
}

QCoro::Task<> LinkStagingFile::settle()
{
    co_await wait();
    if (const std::exception_ptr error = takeFailure())
        std::rethrow_exception(error);
}

QString LinkStagingFile::digest()
{
    waitForFinished();
    struct stat status {};
    if (m_state->shortened || ::fstat(m_state->fd.get(), &status) != 0 ||
        status.st_size != m_length)
        return {};
    return QString::fromLatin1(m_state->digest.finish().toHex());
}

void LinkStagingFile::close()
{
    waitForFinished();
    m_state->fd.reset();
}

} // namespace wm
