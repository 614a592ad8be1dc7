#pragma once

#include <QString>
#include <exception>

namespace wm {

// The one sentence of a caught error, as a screen, a status line or a command line shows it: the
// ready sentence our own errors carry (TarnError, HttpError, CancellationError …), the system's
// text for a std::system_error, else the exception's own text; "操作未完成" for anything that
// is not a std::exception. An empty pointer gives an empty text.
QString errorDescription(const std::exception_ptr &error);

} // namespace wm
