#pragma once

#include <QByteArray>

// Writing a file that was just created, for the history sync's own files.
namespace wm::newfile {

// Writes every byte to the descriptor, retrying after signals and short writes, and closes it.
// Returns 0, or the errno of the first failure (the descriptor is closed either way).
int writeAndClose(int fd, const QByteArray &bytes, bool flushToDisk);

} // namespace wm::newfile
