/*
 * Two picker presenters over one shared BrandThemePreferences. The icon picker stores the chosen
 * logo style in Preferences, mirrors it into the theme preferences and sets the application icon;
 * the theme picker only reads and writes the theme there. Both relay the preferences' change
 * signals as their own changed(), so a view redraws whether the change came from its own choice or
 * from elsewhere.
 */
#include "settings/pickers/brandappearancepresenter.h"

#include "core/localizedtext.h"
#include "platform/preferences.h"
#include "settings/brandthemepreferences.h"

namespace wm {

BrandAppearancePresenter::BrandAppearancePresenter(std::shared_ptr<Preferences> preferences,
                                                   BrandThemePreferences &theme,
                                                   IconSetter setIcon, QObject *parent)
    : QObject(parent), m_preferences(std::move(preferences)), m_theme(theme),
      m_setIcon(std::move(setIcon))
{
    connect(&m_theme, &BrandThemePreferences::logoStyleChanged, this,
            &BrandAppearancePresenter::changed);
    connect(&m_theme, &BrandThemePreferences::resolvedThemeChanged, this,
            &BrandAppearancePresenter::changed);
}

QList<BrandAppearancePresenter::Section> BrandAppearancePresenter::sections()
{
    return {
        {tr8("随系统外观"), {AppLogoStyle::crystal, AppLogoStyle::classic}},
        {tr8("水晶"), {AppLogoStyle::crystalLight, AppLogoStyle::crystalDark}},
        {tr8("经典玻璃"), {AppLogoStyle::classicLight, AppLogoStyle::classicDark}},
    };
}

QString BrandAppearancePresenter::cardTitle(AppLogoStyle style)
{
    switch (style) {
    case AppLogoStyle::crystal:
        return tr8("水晶");
    case AppLogoStyle::classic:
        return tr8("经典玻璃");
    default:
        return style.displayName();
    }
}

int BrandAppearancePresenter::columns(qreal fontScale)
{
    // Example: a scale of 1.5 gives one column, 1.25 gives two.
    return fontScale >= 1.5 ? 1 : 2;
}

AppLogoStyle BrandAppearancePresenter::current() const
{
    return AppLogoStyle::stored(*m_preferences);
}

void BrandAppearancePresenter::apply(AppLogoStyle style, ColorScheme scheme)
{
    // The preference is written first and unconditionally, so current() shows the choice even when
    // the theme object already held this style and is not told again.
    m_preferences->setString(AppLogoStyle::storageKey(), style.rawValue());
    if (m_theme.logoStyle() != style)
        m_theme.setLogoStyle(style);
    // The dark or light icon follows the picker's scheme argument, not the stored appearance; with
    // no setter, only the stored style and the theme change.
    if (m_setIcon)
        m_setIcon(style.appIconName(scheme == ColorScheme::dark));
    Q_EMIT changed();
}

BrandThemePresenter::BrandThemePresenter(BrandThemePreferences &theme, QObject *parent)
    : QObject(parent), m_theme(theme)
{
    connect(&m_theme, &BrandThemePreferences::themeChanged, this, &BrandThemePresenter::changed);
    connect(&m_theme, &BrandThemePreferences::logoStyleChanged, this,
            &BrandThemePresenter::changed);
    connect(&m_theme, &BrandThemePreferences::resolvedThemeChanged, this,
            &BrandThemePresenter::changed);
}

const QList<AppVisualTheme> &BrandThemePresenter::cards()
{
    return AppVisualTheme::allCases();
}

bool BrandThemePresenter::isSelected(AppVisualTheme theme) const
{
    return m_theme.theme() == theme;
}

AppVisualTheme BrandThemePresenter::previewTheme(AppVisualTheme theme) const
{
    if (theme != AppVisualTheme::automatic)
        return theme;
    // The automatic card previews classic when the current logo style is a classic one, and
    // crystal otherwise.
    return m_theme.logoStyle().isClassic() ? AppVisualTheme::classic : AppVisualTheme::crystal;
}

void BrandThemePresenter::choose(AppVisualTheme theme)
{
    m_theme.setTheme(theme);
    Q_EMIT changed();
}

} // namespace wm

#include "moc_brandappearancepresenter.cpp"
