/*
 * Decides whether this build's entitlements permit the shared history store. builtInEntitlements
 * rereads the compiled-in JSON resource on every call. textArray accepts a key only when it holds
 * an array made entirely of strings. isConfigured then requires "CloudKit" among the services and
 * containerIdentifier() among the container identifiers.
 */
#include "cloudhistory/cloudhistorypreflight.h"

#include "core/appidentity.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace wm::CloudHistoryPreflight {

namespace {

// The texts of an array of texts; nothing when the value is anything else.
std::optional<QStringList> textArray(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList texts;
    for (const QJsonValue &element : value.toArray()) {
        // A single non-text element rejects the whole array rather than being skipped, so
        // ["CloudKit", 1] fails the test.
        if (!element.isString())
            return std::nullopt;
        texts.append(element.toString());
    }
    return texts;
}

} // namespace

QString containerIdentifier()
{
    return QStringLiteral("iCloud.") + QLatin1String(AppIdentifierPrefix);
}

QJsonObject builtInEntitlements()
{
    QFile file(QStringLiteral(":/cloudhistory/entitlements.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Bytes that are not JSON, or JSON whose top level is an array, give an empty object, and an
    // empty object fails isConfigured.
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool isConfigured()
{
    return isConfigured(builtInEntitlements());
}

bool isConfigured(const QJsonObject &entitlements)
{
    const std::optional<QStringList> services =
        textArray(entitlements.value(QStringLiteral("com.apple.developer.icloud-services")));
    if (!services)
        return false;
    const std::optional<QStringList> containers = textArray(
        entitlements.value(QStringLiteral("com.apple.developer.icloud-container-identifiers")));
    if (!containers)
        return false;
    return services->contains(QStringLiteral("CloudKit")) &&
           containers->contains(containerIdentifier());
}

} // namespace wm::CloudHistoryPreflight
