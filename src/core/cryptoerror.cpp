/*
 * Gives each CryptoError a readable message chosen by its kind, so what() names the failure while
 * kind() keeps it for callers to test.
 */
#include "core/cryptoerror.h"

namespace wm {

namespace {

const char *describe(CryptoError::Kind kind)
{
    switch (kind) {
    case CryptoError::Kind::IncorrectParameterSize:
        return "cryptography error: incorrect parameter size";
    case CryptoError::Kind::IncorrectKeySize:
        return "cryptography error: incorrect key size";
    case CryptoError::Kind::AuthenticationFailure:
        return "cryptography error: authentication failure";
    }
    // Reached only by a value outside the three kinds, such as one cast from an integer.
    return "cryptography error";
}

} // namespace

CryptoError::CryptoError(Kind kind) : std::runtime_error(describe(kind)), m_kind(kind) {}

} // namespace wm
