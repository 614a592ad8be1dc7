/*
 * Turns a bounded-read failure into the short reason text. A file that is not regular, or is a
 * link, and a file that is too large each get their own text; a missing file or an I/O failure
 * uses the system's text for EIO.
 */
#include "receiver/readfailurereason.h"

#include "core/errordescription.h"
#include "core/localizedtext.h"

#include <cerrno>

namespace wm {

QString readFailureReason(fileio::ReadFailure failure)
{
    switch (failure) {
    case fileio::ReadFailure::NotRegular:
    case fileio::ReadFailure::SymbolicLink:
        return tr8("不是普通文件");
    case fileio::ReadFailure::TooLarge:
        return tr8("文件过大");
    case fileio::ReadFailure::Missing:
    case fileio::ReadFailure::IoError:
        break;
    }
    return systemErrorText(EIO);
}

} // namespace wm
