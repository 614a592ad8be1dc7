/*
 * Builds AppError values, resolving their localized text into a finished message once, when the
 * error is made.
 */
#include "core/apperror.h"

#include "core/localizedtext.h"

namespace wm {

// The UTF-8 copy is kept so what() can return a pointer that lives as long as the error does.
AppError::AppError(Kind kind, QString message)
    : m_kind(kind), m_message(std::move(message)), m_utf8(m_message.toUtf8())
{}

AppError AppError::invalid(const LocalizedText &text)
{
    return AppError(Kind::Invalid, text.resolved());
}

AppError AppError::unavailable(const LocalizedText &text)
{
    return AppError(Kind::Unavailable, text.resolved());
}

AppError AppError::invalid(const char *utf8Key)
{
    return invalid(LocalizedText(utf8Key));
}

AppError AppError::unavailable(const char *utf8Key)
{
    return unavailable(LocalizedText(utf8Key));
}

} // namespace wm
