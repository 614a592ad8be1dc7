#pragma once

#include <QJsonObject>
#include <QString>

// Whether this build may use the shared history store at all: the build carries the store's
// service and our own container among its entitlements. The shipped values are a JSON
// resource compiled in (":/cloudhistory/entitlements.json"); tests hand in others.
namespace wm::CloudHistoryPreflight {

// "iCloud." followed by the application identifier.
QString containerIdentifier();
// The compiled-in entitlements; an unreadable resource gives an empty object. Read on every
// call: nothing is cached.
QJsonObject builtInEntitlements();
// The test on the compiled-in entitlements.
bool isConfigured();
// The test itself: "com.apple.developer.icloud-services" is an array of texts holding
// "CloudKit", and "com.apple.developer.icloud-container-identifiers" an array of texts holding
// containerIdentifier(). Anything else (a missing key, a single text, another element type)
// fails.
bool isConfigured(const QJsonObject &entitlements);

} // namespace wm::CloudHistoryPreflight
