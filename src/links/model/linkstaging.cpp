#include "links/model/linkstaging.h"

#include "core/errordescription.h"
#include "core/fileio.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrent>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace wm {

struct LinkStagingFile::State {
    QString path;
    UniqueFd fd;
    crypto::Sha256Stream digest;
    qint64 hashed = 0;      // bytes read back and hashed so far
    bool shortened = false; // the file ended before what was written to it
    std::exception_ptr error;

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
};

LinkStagingFile::LinkStagingFile(const QString &path, qint64 length, bool flushNow)
    : m_state(std::make_shared<State>()), m_length(length)
{
    m_state->path = path;
    m_state->fd = UniqueFd(::open(QFile::encodeName(path).constData(),
                                  O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    const int fd = m_state->fd.get();
    if (fd < 0 || ::ftruncate(fd, length) != 0 || ::lseek(fd, length, SEEK_SET) < 0)
        throw fileSystemError(path, errno);
    start(length, flushNow, std::nullopt, {});
}

LinkStagingFile::~LinkStagingFile()
{
    m_step.waitForFinished();
}

void LinkStagingFile::start(qint64 upTo, bool flush, std::optional<QString> checkpointPath,
                            QByteArray checkpoint)
{
    m_step = QtConcurrent::run([state = m_state, upTo, flush, checkpointPath,
                                checkpoint = std::move(checkpoint)] {
        try {
            state->hashUpTo(upTo);
            if (flush && ::fdatasync(state->fd.get()) != 0)
                throw fileSystemError(state->path, errno);
            // The checkpoint follows the data it counts onto the disk and need not wait for
            // the disk itself: after a crash an older, empty or missing one only makes the next
            // attempt start earlier.
            if (checkpointPath)
                fileio::replaceWithoutFlush(*checkpointPath, checkpoint);
        } catch (...) {
            state->error = std::current_exception();
        }
    });
}

void LinkStagingFile::append(QByteArrayView bytes, const QString &checkpointPath,
                             const QByteArray &checkpoint)
{
    const int fd = m_state->fd.get();
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t put =
            ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            throw fileSystemError(m_state->path, errno);
        }
        written += put;
    }
    m_length += written;
    start(m_length, true, checkpointPath, checkpoint);
}

QCoro::Task<> LinkStagingFile::wait()
{
    const QFuture<void> step = m_step;
    co_await step;
}

std::exception_ptr LinkStagingFile::takeFailure()
{
    m_step.waitForFinished();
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
    m_step.waitForFinished();
    if (m_state->shortened)
        return {};
    return QString::fromLatin1(m_state->digest.finish().toHex());
}

void LinkStagingFile::close()
{
    m_step.waitForFinished();
    m_state->fd.reset();
}

} // namespace wm
