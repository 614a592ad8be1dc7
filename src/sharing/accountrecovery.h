#pragma once

#include "sharing/accountrecords.h"
#include "sharing/sharingidentity.h"

#include <QByteArray>
#include <QString>

namespace wm {

// The recovery vault: a copy of the sharing identity (without its `accountRecovery`) sealed
// under a random 256-bit key whose Base64url text is the 43-character recovery code, bound to
// one identity-service project, one login and one identity by its context. docs/sharing.md
// gives the format byte for byte.
//
// Vault text = standard Base64 of the envelope JSON {"version":1,"identityID":…,"ciphertext":
// standard Base64 of the sealed box}. Context = SharingLabels::recovery followed by the compact
// JSON array [projectID, providerUID, identityID] with every "/" written "\/" and non-ASCII as
// UTF-8.
namespace AccountRecovery {

inline constexpr qsizetype maximumVaultBytes = 16'384;

// A new code and vault for the identity. Errors of the encoder or of SharingCrypto::seal pass on.
AccountRecoveryState seal(const SharingIdentity &identity, const QString &projectID,
                          const QString &providerUID);

// The 32-byte key of a recovery code: exactly 43 Base64url characters in canonical form (the
// last one of "AEIMQUYcgkosw048"), else AppError::invalid "请输入完整的账户恢复码。".
QByteArray parseCode(const QString &code);

// Opens the vault of a recovery reply with the code as typed (trimmed first; the trimmed code is
// what the returned identity keeps). Throws AppError::invalid:
//   "请输入完整的账户恢复码。"              the code is not one
//   "账户恢复数据无效。"                    vault not strict Base64, over 16,384 bytes, envelope
//                                           unreadable, version not 1, ids differ, id not UUID
//   "恢复码不正确，或账户恢复数据已损坏。"  the box does not open (wrong code, project, login or
//                                           identity), or the identity inside is not acceptable
// Changes nothing anywhere; the result carries a fresh recovery state (no refresh token).
SharingIdentity open(const AccountRecoveryResponse &reply, const QString &code,
                     const QString &projectID, const QString &providerUID);

QString context(const QString &projectID, const QString &providerUID, const QString &identityID);

} // namespace AccountRecovery

// The one-time nonce of an Apple sign-in request.
namespace AccountAppleNonce {

// 43 Base64url characters of 32 random bytes.
QString make();
// sha256Hex of the nonce's UTF-8.
QString hash(const QString &nonce);

} // namespace AccountAppleNonce

} // namespace wm
