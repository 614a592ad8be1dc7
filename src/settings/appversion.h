#pragma once

#include <QString>
#include <optional>

namespace wm::AppVersion {

// The project version ("0.1.0") and the build number, as the build configured them; nothing
// when the build left one out.
std::optional<QString> shortVersion();
std::optional<QString> buildNumber();

// "<short> (<build>)", each missing value written as `missing`.
QString text(const std::optional<QString> &shortVersion, const std::optional<QString> &build,
             const QString &missing);

} // namespace wm::AppVersion
