#pragma once

#include <QString>
#include <stdexcept>

namespace wm {

// A failure of the cryptography itself, as opposed to a broken rule of ours: a box or key of the
// wrong size, or a box that does not authenticate (wrong key, changed bytes or changed
// associated data). It passes through the envelopes unchanged.
class CryptoError : public std::runtime_error {
public:
    enum class Kind { IncorrectParameterSize, IncorrectKeySize, AuthenticationFailure };

    explicit CryptoError(Kind kind);

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace wm
