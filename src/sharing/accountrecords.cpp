/*
 * Reads the sharing account records from JSON objects and writes the two that are kept on the
 * computer. Each fromJson wraps the object in a GenericFields reader and fills the struct in
 * declaration order, using the required or optional reader that matches each field, so a reordered
 * header needs the same change here. String lists go through requireStrings, and validate decides
 * whether a decoded configuration can be used at all.
 */
#include "sharing/accountrecords.h"

#include "core/apperror.h"
#include "core/jsoncoding.h"
#include "core/jsonfast.h"

#include <QRegularExpression>

namespace wm {

using namespace json;
using json::fast::GenericFields;

namespace {

// The array itself is read by requireTextArray. An element that is not a string comes back empty
// and fails the whole list; for example, "providers": ["password", 3] throws "\"providers\":
// element is not a string".
QList<QString> requireStrings(const GenericFields &fields, std::string_view key)
{
    QList<QString> list;
    for (const std::optional<QString> &element : fields.requireTextArray(key)) {
        if (!element)
            throw DecodingError(QStringLiteral("\"%1\": element is not a string")
                                    .arg(QLatin1String(key.data(), qsizetype(key.size()))));
        list.append(*element);
    }
    return list;
}

// The whole text, from its first to its last character (no match before a final line break).
bool matchesWhole(const std::optional<QString> &text, const QString &pattern)
{
    // An absent value fails, so validate refuses a configuration without projectID or apiKey.
    if (!text)
        return false;
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    return expression.match(*text).hasMatch();
}

} // namespace

AccountConfiguration AccountConfiguration::fromJson(const QJsonObject &o)
{
    const GenericFields f(o);
    return {f.requireBool("enabled"), f.requireBool("emailPasswordEnabled"),
            f.optionalString("projectID"), f.optionalString("apiKey"),
            f.optionalBool("appleEnabled")};
}

const AccountConfiguration &AccountConfiguration::validate() const
{
    // Example: enabled, with e-mail sign-in off and appleEnabled absent, is refused. Project id
    // "my-app" passes, while "ab-1" (too short) and "my-app-" (ends in "-") fail. The API key
    // needs 20 to 128 of the listed characters.
    if (!enabled || !(emailPasswordEnabled || appleEnabled.value_or(false)) ||
        !matchesWhole(projectID, QStringLiteral("[a-z][a-z0-9-]{4,61}[a-z0-9]")) ||
        !matchesWhole(apiKey, QStringLiteral("[A-Za-z0-9_-]{20,128}")))
        throw AppError::unavailable("邮箱登录暂未开放，请稍后重试。");
    return *this;
}

AccountLogin AccountLogin::fromJson(const QJsonObject &o)
{
    const GenericFields f(o);
    return {f.requireString("localId"), f.requireString("idToken"),
            f.requireString("refreshToken")};
}

AccountEmailStatus AccountEmailStatus::fromJson(const QJsonObject &o)
{
    const GenericFields f(o);
    return {f.requireString("localId"), f.requireString("email"), f.optionalBool("emailVerified")};
}

AccountLookup AccountLookup::fromJson(const QJsonObject &o)
{
    const GenericFields f(o);
    AccountLookup lookup;
    // Each element of "users" must be an object; any other value throws with the given message.
    f.forEachObject("users", "\"users\": element is not an object",
                    [&lookup](const GenericFields &user) {
                        lookup.users.append(AccountEmailStatus::fromJson(user.object()));
                    });
    return lookup;
}

AccountRefreshed AccountRefreshed::fromJson(const QJsonObject &o)
{
    const GenericFields f(o);
    return {f.requireString("user_id"), f.requireString("id_token"),
            f.requireString("refresh_token")};
}

AccountBinding AccountBinding::fromJson(const QJsonObject &o)
{
    const GenericFields f(o);
    return {f.requireBool("linked"), f.optionalString("email"), requireStrings(f, "providers"),
            f.optionalString("identityID")};
}

AccountRecoveryResponse AccountRecoveryResponse::fromJson(const QJsonObject &o)
{
    const GenericFields f(o);
    return {f.requireString("identityID"), f.requireString("encryptedVault"),
            f.requireString("email"), requireStrings(f, "providers")};
}

// putOptional leaves out refreshToken and pendingDeletionToken when they are none.
QJsonObject AccountRecoveryState::toJson() const
{
    QJsonObject o{{QStringLiteral("projectID"), projectID},
                  {QStringLiteral("providerUID"), providerUID},
                  {QStringLiteral("recoveryCode"), recoveryCode},
                  {QStringLiteral("encryptedVault"), encryptedVault}};
    putOptional(o, QStringLiteral("refreshToken"), refreshToken);
    putOptional(o, QStringLiteral("pendingDeletionToken"), pendingDeletionToken);
    return o;
}

template <typename Fields> AccountRecoveryState AccountRecoveryState::read(const Fields &f)
{
    // The order matches the struct: four required strings, then the two optional tokens.
    return {f.requireString("projectID"),     f.requireString("providerUID"),
            f.requireString("recoveryCode"),  f.requireString("encryptedVault"),
            f.optionalString("refreshToken"), f.optionalString("pendingDeletionToken")};
}
// The template is defined in this file, so both reader types are instantiated here explicitly.
// Another reader type would need its own line.
template AccountRecoveryState AccountRecoveryState::read(const json::fast::FastFields &);
template AccountRecoveryState AccountRecoveryState::read(const GenericFields &);

AccountRecoveryState AccountRecoveryState::fromJson(const QJsonObject &o)
{
    return read(GenericFields(o));
}

// serverConfirmed is written as a boolean, and identityID only when it is set.
QJsonObject AccountDeletionIntent::toJson() const
{
    QJsonObject o{{QStringLiteral("email"), email},
                  {QStringLiteral("projectID"), projectID},
                  {QStringLiteral("providerUID"), providerUID},
                  {QStringLiteral("idToken"), idToken},
                  {QStringLiteral("serverConfirmed"), serverConfirmed}};
    putOptional(o, QStringLiteral("identityID"), identityID);
    return o;
}

AccountDeletionIntent AccountDeletionIntent::fromJson(const QJsonObject &o)
{
    const GenericFields f(o);
    return {f.requireString("email"),         f.requireString("projectID"),
            f.requireString("providerUID"),   f.requireString("idToken"),
            f.requireBool("serverConfirmed"), f.optionalString("identityID")};
}

AccountDeleted AccountDeleted::fromJson(const QJsonObject &o)
{
    const GenericFields f(o);
    return {f.requireBool("deleted"), f.optionalString("identityID")};
}

} // namespace wm
