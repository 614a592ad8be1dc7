/*
 * Reads the version and build number compiled in as macros; an undefined macro becomes an empty
 * string and so reads as absent.
 */
#include "settings/appversion.h"

#ifndef WM_SHORT_VERSION
#define WM_SHORT_VERSION ""
#endif
#ifndef WM_BUILD_NUMBER
#define WM_BUILD_NUMBER ""
#endif

namespace wm::AppVersion {

namespace {

std::optional<QString> configured(const char *value)
{
    // Trimming makes a definition of only spaces count as absent too.
    const QString text = QString::fromUtf8(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> shortVersion()
{
    return configured(WM_SHORT_VERSION);
}

std::optional<QString> buildNumber()
{
    return configured(WM_BUILD_NUMBER);
}

QString text(const std::optional<QString> &shortVersion, const std::optional<QString> &build,
             const QString &missing)
{
    // For example, version "0.1.0" with no build number and `missing` "—" gives "0.1.0 (—)".
    return shortVersion.value_or(missing) + QStringLiteral(" (") + build.value_or(missing) +
           QLatin1Char(')');
}

} // namespace wm::AppVersion
