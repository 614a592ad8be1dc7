#include "sharing/accountrecords.h"

#include "core/apperror.h"
#include "core/jsoncoding.h"

#include <QRegularExpression>

namespace wm {

using namespace json;

namespace {

QList<QString> requireStrings(const QJsonObject &object, const QString &key)
{
    QList<QString> list;
    for (const QJsonValue &element : requireArray(object, key)) {
        if (!element.isString())
            throw DecodingError(QStringLiteral("\"%1\": element is not a string").arg(key));
        list.append(element.toString());
    }
    return list;
}

// The whole text, from its first to its last character (no match before a final line break).
bool matchesWhole(const std::optional<QString> &text, const QString &pattern)
{
    if (!text)
        return false;
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    return expression.match(*text).hasMatch();
}

} // namespace

AccountConfiguration AccountConfiguration::fromJson(const QJsonObject &o)
{
    return {requireBool(o, QStringLiteral("enabled")),
            requireBool(o, QStringLiteral("emailPasswordEnabled")),
            optionalString(o, QStringLiteral("projectID")),
            optionalString(o, QStringLiteral("apiKey")),
            optionalBool(o, QStringLiteral("appleEnabled"))};
}

const AccountConfiguration &AccountConfiguration::validate() const
{
    if (!enabled || !(emailPasswordEnabled || appleEnabled.value_or(false)) ||
        !matchesWhole(projectID, QStringLiteral("[a-z][a-z0-9-]{4,61}[a-z0-9]")) ||
        !matchesWhole(apiKey, QStringLiteral("[A-Za-z0-9_-]{20,128}")))
        throw AppError::unavailable("邮箱登录暂未开放，请稍后重试。");
    return *this;
}

AccountLogin AccountLogin::fromJson(const QJsonObject &o)
{
    return {requireString(o, QStringLiteral("localId")),
            requireString(o, QStringLiteral("idToken")),
            requireString(o, QStringLiteral("refreshToken"))};
}

AccountEmailStatus AccountEmailStatus::fromJson(const QJsonObject &o)
{
    return {requireString(o, QStringLiteral("localId")), requireString(o, QStringLiteral("email")),
            optionalBool(o, QStringLiteral("emailVerified"))};
}

AccountLookup AccountLookup::fromJson(const QJsonObject &o)
{
    AccountLookup lookup;
    for (const QJsonValue &element : requireArray(o, QStringLiteral("users"))) {
        if (!element.isObject())
            throw DecodingError(QStringLiteral("\"users\": element is not an object"));
        lookup.users.append(AccountEmailStatus::fromJson(element.toObject()));
    }
    return lookup;
}

AccountRefreshed AccountRefreshed::fromJson(const QJsonObject &o)
{
    return {requireString(o, QStringLiteral("user_id")),
            requireString(o, QStringLiteral("id_token")),
            requireString(o, QStringLiteral("refresh_token"))};
}

AccountBinding AccountBinding::fromJson(const QJsonObject &o)
{
    return {requireBool(o, QStringLiteral("linked")), optionalString(o, QStringLiteral("email")),
            requireStrings(o, QStringLiteral("providers")),
            optionalString(o, QStringLiteral("identityID"))};
}

AccountRecoveryResponse AccountRecoveryResponse::fromJson(const QJsonObject &o)
{
    return {requireString(o, QStringLiteral("identityID")),
            requireString(o, QStringLiteral("encryptedVault")),
            requireString(o, QStringLiteral("email")),
            requireStrings(o, QStringLiteral("providers"))};
}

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

AccountRecoveryState AccountRecoveryState::fromJson(const QJsonObject &o)
{
    return {requireString(o, QStringLiteral("projectID")),
            requireString(o, QStringLiteral("providerUID")),
            requireString(o, QStringLiteral("recoveryCode")),
            requireString(o, QStringLiteral("encryptedVault")),
            optionalString(o, QStringLiteral("refreshToken")),
            optionalString(o, QStringLiteral("pendingDeletionToken"))};
}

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
    return {requireString(o, QStringLiteral("email")),
            requireString(o, QStringLiteral("projectID")),
            requireString(o, QStringLiteral("providerUID")),
            requireString(o, QStringLiteral("idToken")),
            requireBool(o, QStringLiteral("serverConfirmed")),
            optionalString(o, QStringLiteral("identityID"))};
}

AccountDeleted AccountDeleted::fromJson(const QJsonObject &o)
{
    return {requireBool(o, QStringLiteral("deleted")),
            optionalString(o, QStringLiteral("identityID"))};
}

} // namespace wm
