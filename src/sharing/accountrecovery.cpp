/*
 * Builds and opens the account recovery vault and makes the Apple sign-in nonce. seal draws a
 * random key, takes its Base64url text as the recovery code, and encrypts the identity without its
 * recovery state under a context of project, login and identity. It then wraps the result in a
 * versioned envelope; open walks back through the same steps with the typed code. A malformed
 * vault raises one error, while a box that will not open or holds an unacceptable identity raises
 * another.
 */
#include "sharing/accountrecovery.h"

#include "core/apperror.h"
#include "core/base64.h"
#include "core/crypto.h"
#include "core/jsoncoding.h"
#include "core/jsonfast.h"
#include "sharing/sharingcrypto.h"
#include "sharing/sharingjson.h"
#include "sharing/sharinglabels.h"

#include <QRegularExpression>

namespace wm {

namespace AccountRecovery {

namespace {

[[noreturn]] void badVault()
{
    throw AppError::invalid("账户恢复数据无效。");
}

[[noreturn]] void wrongCode()
{
    throw AppError::invalid("恢复码不正确，或账户恢复数据已损坏。");
}

bool matchesWhole(const QString &text, const char *pattern)
{
    const QRegularExpression expression(
        QRegularExpression::anchoredPattern(QString::fromLatin1(pattern)));
    return expression.match(text).hasMatch();
}

// The envelope is written by hand, with keys in the fixed order version, identityID, ciphertext.
// The id goes through sharingjson::stringLiteral and the ciphertext through standard Base64.
QByteArray envelopeJson(const QString &identityID, const QByteArray &ciphertext)
{
    return QByteArrayLiteral("{\"version\":1,\"identityID\":") +
           sharingjson::stringLiteral(identityID) + QByteArrayLiteral(",\"ciphertext\":\"") +
           base64::encode(ciphertext).toLatin1() + QByteArrayLiteral("\"}");
}

} // namespace

// Example: project "my-app", login "u1" and identity "x" give the recovery label followed by
// ["my-app","u1","x"]. open must rebuild exactly this text, so any one of the three differing
// keeps the box shut.
QString context(const QString &projectID, const QString &providerUID, const QString &identityID)
{
    const QByteArray array = '[' + sharingjson::stringLiteral(projectID) + ',' +
                             sharingjson::stringLiteral(providerUID) + ',' +
                             sharingjson::stringLiteral(identityID) + ']';
    return QLatin1String(SharingLabels::recovery) + QString::fromUtf8(array);
}

QByteArray parseCode(const QString &code)
{
    if (!matchesWhole(code, "[A-Za-z0-9_-]{43}"))
        throw AppError::invalid("请输入完整的账户恢复码。");
    QString standard = code;
    // Base64url is mapped to the standard alphabet and one "=" is appended: 43 + 1 = 44 characters
    // decode to 33 − 1 = 32 bytes. Re-encoding and comparing with the code is what refuses a last
    // character whose unused bits are not zero.
    standard.replace(u'-', u'+').replace(u'_', u'/');
    const auto key = base64::decodeStrict(standard + u'=');
    if (!key || key->size() != 32 || base64::encodeUrl(*key) != code)
        throw AppError::invalid("请输入完整的账户恢复码。");
    return *key;
}

AccountRecoveryState seal(const SharingIdentity &identity, const QString &projectID,
                          const QString &providerUID)
{
    const crypto::SecretBytes generated(crypto::randomBytes(32));
    const QString code = base64::encodeUrl(generated.bytes());
    // The fresh code is parsed back, so the sealing key comes from the same path that open uses.
    const crypto::SecretBytes key(parseCode(code));

    SharingIdentity copy = identity;
    // The copy drops its recovery state, so the vault does not hold its own code.
    copy.accountRecovery.reset();
    const QByteArray ciphertext = SharingCrypto::seal(
        copy.toJsonBytes(), key.bytes(), context(projectID, providerUID, identity.user.id));
    const QString vault = base64::encode(envelopeJson(identity.user.id, ciphertext));
    return {projectID, providerUID, code, vault, std::nullopt, std::nullopt};
}

SharingIdentity open(const AccountRecoveryResponse &reply, const QString &typedCode,
                     const QString &projectID, const QString &providerUID)
{
    // The code is parsed before the vault is touched, so a malformed code is reported first.
    const QString code = typedCode.trimmed();
    const crypto::SecretBytes key(parseCode(code));

    const auto vault = base64::decodeStrict(reply.encryptedVault);
    // The size limit applies to the decoded envelope, before any JSON reading.
    if (!vault || vault->size() > maximumVaultBytes)
        badVault();
    QByteArray ciphertext;
    try {
        ciphertext = json::fast::readDocument(*vault, [&](const auto &fields) {
            if (fields.requireInteger("version") != 1 ||
                fields.requireString("identityID") != reply.identityID)
            badVault();
            return fields.requireBytes("ciphertext");
        });
    } catch (const json::DecodingError &) {
        badVault();
    }
    if (!json::uuidFromText(reply.identityID))
        badVault();

    SharingIdentity identity;
    // Any failure of opening or of reading the identity, of whatever type, becomes the wrong-code
    // error.
    try {
        const QByteArray plaintext = SharingCrypto::open(
            ciphertext, key.bytes(), context(projectID, providerUID, reply.identityID));
        identity = SharingIdentity::fromJsonBytes(plaintext);
    } catch (...) {
        wrongCode();
    }
    if (!identity.registered || identity.user.id != reply.identityID ||
        !matchesWhole(identity.token, "[A-Za-z0-9_-]{32,256}"))
        wrongCode();
    identity.accountRecovery = AccountRecoveryState{
        projectID, providerUID, code, reply.encryptedVault, std::nullopt, std::nullopt};
    return identity;
}

} // namespace AccountRecovery

namespace AccountAppleNonce {

QString make()
{
    return base64::encodeUrl(crypto::randomBytes(32));
}

QString hash(const QString &nonce)
{
    return SharingCrypto::sha256Hex(nonce.toUtf8());
}

} // namespace AccountAppleNonce

} // namespace wm
