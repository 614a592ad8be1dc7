/*
 * Writes a buffer fully to a fresh descriptor, optionally fsyncs it, then closes it and reports
 * the first errno.
 */
#include "cloudhistory/newfile.h"

#include <cerrno>
#include <unistd.h>

namespace wm::newfile {

int writeAndClose(int fd, const QByteArray &bytes, bool flushToDisk)
{
    int error = 0;
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        data += written;
        left -= written;
    }
    // Syncing is skipped once a write has failed, but close still runs, so the descriptor is
    // released on every path.
    if (error == 0 && flushToDisk && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

} // namespace wm::newfile
