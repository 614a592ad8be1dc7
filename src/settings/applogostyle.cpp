/*
 * Describes each AppLogoStyle through one constant table of rows: raw storage text, display name,
 * logo asset, preferred colour scheme, family flag and light and dark icon names. Every accessor
 * indexes the table by the enum value, so the rows must stay in enum declaration order. Only
 * fromRawValue scans the table by text.
 */
#include "settings/applogostyle.h"

#include "core/localizedtext.h"
#include "platform/preferences.h"

namespace wm {

namespace {

// One row per style, read by position; `scheme` is nullopt where the style prefers no colour
// scheme.
struct StyleRow {
    AppLogoStyle::Value value;
    const char *raw;
    const char *displayName;
    const char *logoAsset;
    std::optional<ColorScheme> scheme;
    // BrandThemePreferences::resolvedTheme reads this flag to choose the classic theme over
    // crystal when the theme is automatic.
    bool classic;
    const char *appIconLight;
    const char *appIconDark;
};

// clang-format off
const StyleRow kRows[] = {
    {AppLogoStyle::crystal,      "crystal",      "水晶 · 随主题", "BrandMark",         std::nullopt,        false, "DockCrystalLight", "DockCrystalDark"},
    {AppLogoStyle::crystalLight, "crystalLight", "透白水晶",      "BrandCrystalLight", ColorScheme::light,  false, "DockCrystalLight", "DockCrystalLight"},
    {AppLogoStyle::crystalDark,  "crystalDark",  "曜黑水晶",      "BrandCrystalDark",  ColorScheme::dark,   false, "DockCrystalDark",  "DockCrystalDark"},
    {AppLogoStyle::classic,      "classic",      "经典 · 随主题", "BrandClassic",      std::nullopt,        true,  "DockClassicLight", "DockClassicDark"},
    {AppLogoStyle::classicLight, "classicLight", "月白玻璃",      "BrandClassic",      ColorScheme::light,  true,  "DockClassicLight", "DockClassicLight"},
    {AppLogoStyle::classicDark,  "classicDark",  "墨黑玻璃",      "BrandClassic",      ColorScheme::dark,   true,  "DockClassicDark",  "DockClassicDark"},
};
// clang-format on

const StyleRow &row(AppLogoStyle::Value value)
{
    // The enum converts to its ordinal, crystal = 0 through classicDark = 5. For example,
    // classicLight is 4 and gives the "月白玻璃" row.
    return kRows[static_cast<int>(value)];
}

} // namespace

const QList<AppLogoStyle> &AppLogoStyle::allCases()
{
    static const QList<AppLogoStyle> cases{crystal, crystalLight, crystalDark,
                                           classic, classicLight, classicDark};
    return cases;
}

std::optional<AppLogoStyle> AppLogoStyle::fromRawValue(const QString &raw)
{
    // A linear scan that returns the first exact match, so "Crystal" with a capital letter matches
    // nothing.
    for (const StyleRow &r : kRows) {
        if (raw == QLatin1String(r.raw))
            return AppLogoStyle(r.value);
    }
    return std::nullopt;
}

AppLogoStyle AppLogoStyle::stored(const Preferences &preferences)
{
    // There are two fallbacks: an absent key reads as "crystal", and a present but unknown text
    // makes fromRawValue return nullopt, which also becomes crystal.
    const QString raw = preferences.stringValue(storageKey()).value_or(QStringLiteral("crystal"));
    return fromRawValue(raw).value_or(crystal);
}

QString AppLogoStyle::rawValue() const
{
    return QString::fromLatin1(row(m_value).raw);
}

QString AppLogoStyle::displayName() const
{
    return LocalizedText(row(m_value).displayName).resolved();
}

QString AppLogoStyle::logoAssetName() const
{
    return QString::fromLatin1(row(m_value).logoAsset);
}

std::optional<ColorScheme> AppLogoStyle::preferredColorScheme() const
{
    return row(m_value).scheme;
}

bool AppLogoStyle::isClassic() const
{
    return row(m_value).classic;
}

QString AppLogoStyle::appIconName(bool dark) const
{
    const StyleRow &r = row(m_value);
    // The fixed-scheme styles name the same icon twice. For example, crystalLight gives
    // "DockCrystalLight" whatever `dark` is.
    return QString::fromLatin1(dark ? r.appIconDark : r.appIconLight);
}

} // namespace wm
