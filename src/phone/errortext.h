#pragma once

#include <QString>
#include <exception>

namespace wm {

// The one sentence of a caught error, as a screen or a command line shows it: the message of a
// TarnError or HttpError, else the exception's own text.
QString errorDescription(const std::exception_ptr &error);

} // namespace wm
