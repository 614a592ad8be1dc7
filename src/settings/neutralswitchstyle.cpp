/*
 * Gives the settings switch its grey track and knob colours by scheme and on/off state, plus the
 * resolved state word and accessibility hint.
 */
#include "settings/neutralswitchstyle.h"

#include "core/localizedtext.h"

namespace wm {

namespace {

QColor grey(double white)
{
    return QColor::fromRgbF(float(white), float(white), float(white));
}

} // namespace

QColor NeutralSwitchStyle::trackColor(bool isOn) const
{
    // The knob always contrasts with its track. For example, dark and on gives a 0.80 track with a
    // 0.13 knob, and light and on gives a 0.22 track with a 0.98 knob.
    if (m_colorScheme == ColorScheme::dark)
        return grey(isOn ? 0.80 : 0.26);
    return grey(isOn ? 0.22 : 0.87);
}

QColor NeutralSwitchStyle::knobColor(bool isOn) const
{
    if (m_colorScheme == ColorScheme::dark)
        return grey(isOn ? 0.13 : 0.72);
    return grey(isOn ? 0.98 : 0.43);
}

QString NeutralSwitchStyle::stateWord(bool isOn)
{
    return LocalizedText(isOn ? "已开启" : "已关闭").resolved();
}

QString NeutralSwitchStyle::accessibilityHint()
{
    return LocalizedText("切换此设置").resolved();
}

} // namespace wm
