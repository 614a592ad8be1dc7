/*
 * Builds TarnError values; the factories resolve the localized text once, at the moment the error
 * is made.
 */
#include "core/tarnerror.h"

#include "core/localizedtext.h"

namespace wm {

// m_utf8 is initialized from m_message, which works only because m_message is declared before it;
// what() returns these bytes.
TarnError::TarnError(Kind kind, QString message)
    : m_kind(kind), m_message(std::move(message)), m_utf8(m_message.toUtf8())
{}

TarnError TarnError::invalid(const WMLocalizedText &text)
{
    return TarnError(Kind::Invalid, text.resolved());
}

TarnError TarnError::unavailable(const WMLocalizedText &text)
{
    return TarnError(Kind::Unavailable, text.resolved());
}

TarnError TarnError::invalid(const char *utf8Key)
{
    return invalid(WMLocalizedText(utf8Key));
}

TarnError TarnError::unavailable(const char *utf8Key)
{
    return unavailable(WMLocalizedText(utf8Key));
}

} // namespace wm
