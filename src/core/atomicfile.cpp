#include "core/atomicfile.h"

#include "core/apperror.h"
#include "core/localizedtext.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wm::fileio {

namespace {

// Writes every byte, retrying after signals and short writes.
bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

AtomicFile::AtomicFile(const QString &path, mode_t mode, const QString &temporaryFolder)
    : m_path(path)
{
    const QString folder = temporaryFolder.isEmpty()
                               ? QFileInfo(path).absolutePath()
                               : QFileInfo(temporaryFolder).absoluteFilePath();
    // A short fixed prefix: the target's own name may already use the whole 255-byte limit.
    QByteArray temporary = QFile::encodeName(folder) + "/.wm-write-XXXXXX";
    m_fd = UniqueFd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!m_fd.isValid())
        fail(errno);
    m_temporary = std::move(temporary);
    if (::fchmod(m_fd.get(), mode) != 0)
        fail(errno);
}

AtomicFile::~AtomicFile()
{
    m_fd.reset();
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
}

void AtomicFile::fail(int error)
{
    m_fd.reset();
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
    m_temporary.clear();
    throw AppError::unavailable(
        LocalizedText(QStringLiteral("无法写入文件“{{0}}”（{{1}}），原有内容已保留。"),
                      {QFileInfo(m_path).fileName(), qt_error_string(error)}));
}

void AtomicFile::write(QByteArrayView bytes)
{
    if (!writeAll(m_fd.get(), bytes.data(), bytes.size()))
        fail(errno);
}

void AtomicFile::startFlush()
{
    // Only a hint: commit() flushes and reports failures either way.
    ::sync_file_range(m_fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

void AtomicFile::commit(bool flush)
{
    if (flush && ::fsync(m_fd.get()) != 0)
        fail(errno);
    if (!m_fd.close())
        fail(errno);
    if (::rename(m_temporary.constData(), QFile::encodeName(m_path).constData()) != 0)
        fail(errno);
    m_temporary.clear();
    if (!flush)
        return;
    // Make the rename itself durable; the new content is already complete either way.
    UniqueFd folder(::open(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.isValid())
        ::fsync(folder.get());
}

} // namespace wm::fileio
