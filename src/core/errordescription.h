#pragma once

#include "core/apperror.h"

#include <QString>
#include <exception>

namespace wm {

// The one sentence of a caught error, as a screen, a status line or a command line shows it: the
// ready sentence our own errors carry (AppError, HttpError, CancellationError …), the localized
// sentence of a system error (see systemErrorText), else the exception's own text; "操作未完成"
// for anything that is not a std::exception. An empty pointer gives an empty text.
QString errorDescription(const std::exception_ptr &error);
QString errorDescription(const std::exception &error);

// The localized sentence for an errno value users meet (a missing file, no permission, a full
// disk …); other values get a general sentence with the number, never the C library's English.
QString systemErrorText(int error);

// A failed file-system call on `path`: the path and the localized reason, as "unavailable".
AppError fileSystemError(const QString &path, int error);

} // namespace wm
