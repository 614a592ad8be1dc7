#pragma once

#include <QString>
#include <exception>

namespace wm {

// The text the receiver model shows for a failure: the description the error carries when it
// is one of ours, else its what() as UTF-8. Internal to the receiver library.
QString describeError(const std::exception &error);

} // namespace wm
