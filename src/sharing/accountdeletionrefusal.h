#pragma once

#include "sharing/sharingapierror.h"

#include <QStringList>
#include <exception>

namespace wm {

// The sharing service turned down the ID token of an account deletion: it expired, or the
// service wants a more recent login. Another token may succeed where this one failed.
inline bool refusesDeletionToken(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SharingAPIError &error) {
        static const QStringList codes{QStringLiteral("account_login_required_for_deletion"),
                                       QStringLiteral("account_credentials_rejected"),
                                       QStringLiteral("account_recent_login_required")};
        return error.status() == 401 || codes.contains(error.code());
    } catch (...) {
        return false;
    }
}

} // namespace wm
