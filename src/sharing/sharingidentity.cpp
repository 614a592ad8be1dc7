/*
 * Creates the device's sharing identity, writes it as JSON, and reads it back. `generate` draws a
 * fresh key pair and a random token. `toJson` and `toJsonBytes` write the record. Both readers,
 * from a parsed object or from raw bytes, go through the one template `readIdentity`, so either
 * path applies the same field rules and the same check that the stored private key matches the
 * public record.
 */
#include "sharing/sharingidentity.h"

#include "core/apperror.h"
#include "core/base64.h"
#include "core/cryptoerror.h"
#include "core/jsoncoding.h"
#include "core/jsonfast.h"

namespace wm {

SharingIdentity SharingIdentity::generate(const QString &username, const QString &displayName)
{
    crypto::X25519KeyPair keys = crypto::x25519Generate();
    SharingIdentity identity;
    identity.user.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    identity.user.username = username;
    identity.user.displayName = displayName;
    identity.user.publicKey = base64::encode(keys.publicKey);
    identity.token = base64::encodeUrl(crypto::randomBytes(32));
    identity.privateKey = std::move(keys.privateKey);
    return identity;
}

QJsonObject SharingIdentity::toJson() const
{
    // `accountRecovery` is inserted only when present, so an identity without it is written with
    // the key missing rather than null.
    QJsonObject o{{QStringLiteral("user"), user.toJson()},
                  {QStringLiteral("token"), token},
                  {QStringLiteral("privateKey"), base64::encode(privateKey.bytes())},
                  {QStringLiteral("registered"), registered}};
    if (accountRecovery)
        o.insert(QStringLiteral("accountRecovery"), accountRecovery->toJson());
    return o;
}

QByteArray SharingIdentity::toJsonBytes() const
{
    return json::encode(toJson());
}

namespace {

// `Fields` is either the generic reader over a QJsonObject or the reader that `fast::readDocument`
// passes over raw bytes. Both must offer `requireObject`, `requireString`, `requireBytes`,
// `optionalBool` and `typeOf`.
template <typename Fields> SharingIdentity readIdentity(const Fields &f)
{
    SharingIdentity identity;
    identity.user = SharingUser::read(f.requireObject("user"));
    identity.token = f.requireString("token");
    identity.privateKey = crypto::SecretBytes(f.requireBytes("privateKey"));
    identity.registered = f.optionalBool("registered").value_or(false);
    // A present value that is not an object has its own text.
    if (const std::optional<json::fast::ValueType> recovery = f.typeOf("accountRecovery")) {
        if (*recovery != json::fast::ValueType::Object)
            throw json::DecodingError(QStringLiteral("\"accountRecovery\": not an object"));
        identity.accountRecovery = AccountRecoveryState::read(f.requireObject("accountRecovery"));
    }

    // These checks run only after every field has been read, so a missing or mistyped field fails
    // first as a DecodingError.
    if (!json::uuidFromText(identity.user.id))
        throw AppError::invalid("保存的分享身份不完整。");
    // `x25519PublicKey` gives nothing for a private key of the wrong size. Otherwise the Base64 of
    // the derived key must equal the stored text exactly, so a user record paired with another key
    // pair's private half is refused.
    const auto publicKey = crypto::x25519PublicKey(identity.privateKey.bytes());
    if (!publicKey)
        throw CryptoError(CryptoError::Kind::IncorrectKeySize);
    if (base64::encode(*publicKey) != identity.user.publicKey)
        throw AppError::invalid("保存的分享身份不完整。");
    return identity;
}

} // namespace

SharingIdentity SharingIdentity::fromJson(const QJsonObject &o)
{
    return readIdentity(json::fast::GenericFields(o));
}

SharingIdentity SharingIdentity::fromJsonBytes(const QByteArray &bytes)
{
    return json::fast::readDocument(bytes, [](const auto &fields) { return readIdentity(fields); });
}

} // namespace wm
