/*
 * Keeps the raw text, title and subtitle of each AppVisualTheme in one table indexed by enum
 * value, and resolves the two texts for the current language on each call.
 */
#include "settings/appvisualtheme.h"

#include "core/localizedtext.h"

namespace wm {

namespace {

struct ThemeRow {
    const char *raw;
    const char *title;
    const char *subtitle;
};

// The rows must follow the enum order automatic, crystal, classic, aurora, because `kRows[theme]`
// uses the implicit conversion to Value as the index.
const ThemeRow kRows[] = {
    {"automatic", "随图标", "与所选图标相呼应"},
    {"crystal", "澄澈水晶", "清透白与深海蓝"},
    {"classic", "暖光玻璃", "柔暖白与深墨色"},
    {"aurora", "极光", "微光紫与午夜蓝"},
};

} // namespace

const QList<AppVisualTheme> &AppVisualTheme::allCases()
{
    static const QList<AppVisualTheme> cases{automatic, crystal, classic, aurora};
    return cases;
}

std::optional<AppVisualTheme> AppVisualTheme::fromRawValue(const QString &raw)
{
    // The scan goes through allCases with an exact, case-sensitive comparison; the first equal raw
    // text wins.
    for (AppVisualTheme theme : allCases()) {
        if (raw == QLatin1String(kRows[theme].raw))
            return theme;
    }
    return std::nullopt;
}

QString AppVisualTheme::rawValue() const
{
    return QString::fromLatin1(kRows[m_value].raw);
}

QString AppVisualTheme::title() const
{
    return LocalizedText(kRows[m_value].title).resolved();
}

QString AppVisualTheme::subtitle() const
{
    return LocalizedText(kRows[m_value].subtitle).resolved();
}

} // namespace wm
