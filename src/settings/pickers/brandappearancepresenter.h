#pragma once

#include "settings/applogostyle.h"
#include "settings/appvisualtheme.h"
#include "settings/colorscheme.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace wm {

class BrandThemePreferences;
class Preferences;

// The app icon picker's rules: three sections of style cards, which card is selected (the
// stored style, `crystal` for unknown text) and what a choice does — store the style, tell the
// theme preferences when it differs, and set the application icon for the picker's scheme.
class BrandAppearancePresenter : public QObject {
    Q_OBJECT
public:
    struct Section {
        QString title;
        QList<AppLogoStyle> styles;
    };
    // Sets the application and window icon from a named brand image ("DockClassicDark", …).
    using IconSetter = std::function<void(const QString &appIconName)>;

    BrandAppearancePresenter(std::shared_ptr<Preferences> preferences,
                             BrandThemePreferences &theme, IconSetter setIcon,
                             QObject *parent = nullptr);

    static QList<Section> sections();
    static QString cardTitle(AppLogoStyle style);
    static QString accessibleName(AppLogoStyle style) { return style.displayName(); }
    // Two columns, one when the text is at least one and a half times its default size.
    static int columns(qreal fontScale);

    AppLogoStyle current() const;
    bool isSelected(AppLogoStyle style) const { return current() == style; }
    void apply(AppLogoStyle style, ColorScheme scheme);

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<Preferences> m_preferences;
    BrandThemePreferences &m_theme;
    IconSetter m_setIcon;
};

// The colour theme picker's rules: one card per theme, the selection being the stored choice,
// and the theme each card previews (the automatic card previews the icon family's theme).
class BrandThemePresenter : public QObject {
    Q_OBJECT
public:
    explicit BrandThemePresenter(BrandThemePreferences &theme, QObject *parent = nullptr);

    static const QList<AppVisualTheme> &cards();
    bool isSelected(AppVisualTheme theme) const;
    AppVisualTheme previewTheme(AppVisualTheme theme) const;
    // Stored again even when equal.
    void choose(AppVisualTheme theme);
    BrandThemePreferences &preferences() const { return m_theme; }

    static constexpr int minimumColumnWidth = 210;
    static constexpr int maximumWidth = 680;

Q_SIGNALS:
    void changed();

private:
    BrandThemePreferences &m_theme;
};

} // namespace wm
