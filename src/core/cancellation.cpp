/*
 * Builds the localized cancellation message, with a UTF-8 copy for what().
 */
#include "core/cancellation.h"

#include "core/localizedtext.h"

namespace wm {

// m_utf8 is made from m_message, so m_message must stay declared first.
CancellationError::CancellationError()
    : m_message(LocalizedText("操作已取消。").resolved()), m_utf8(m_message.toUtf8())
{}

} // namespace wm
