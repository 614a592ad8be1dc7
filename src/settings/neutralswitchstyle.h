#pragma once

#include "settings/colorscheme.h"

#include <QColor>
#include <QSizeF>

namespace wm {

// The look of every settings switch: neutral greys chosen by the colour scheme alone (the
// colour theme is never consulted), and the fixed geometry and timing of the switch graphic.
class NeutralSwitchStyle {
public:
    explicit NeutralSwitchStyle(ColorScheme scheme) : m_colorScheme(scheme) {}

    static constexpr double rowSpacing = 10;
    static constexpr QSizeF trackSize{42, 24};
    static constexpr double trackBorderWidth = 0.75;
    static constexpr double trackBorderOpacity = 0.16;
    static constexpr double knobDiameter = 18;
    static constexpr double knobPadding = 3;
    static constexpr int animationMs = 150;
    static constexpr double disabledOpacity = 0.5;

    ColorScheme colorScheme() const { return m_colorScheme; }
    QColor trackColor(bool isOn) const;
    QColor knobColor(bool isOn) const;

    // The resolved state word and accessibility texts.
    static QString stateWord(bool isOn);
    static QString accessibilityHint();

private:
    ColorScheme m_colorScheme;
};

} // namespace wm
