#pragma once

#include "platform/desktopappearance.h"

namespace wm::test {

// A desktop whose light/dark setting and accessibility wishes the test sets; every set reports
// a change, as the portal may repeat a value.
class FakeDesktopAppearance : public DesktopAppearance {
public:
    explicit FakeDesktopAppearance(Preference preference = Preference::preferLight)
        : m_preference(preference)
    {}

    Preference preference() const override { return m_preference; }
    bool reduceTransparency() const override { return m_reduceTransparency; }
    bool reduceMotion() const override { return m_reduceMotion; }

    void setPreference(Preference preference)
    {
        m_preference = preference;
        Q_EMIT preferenceChanged();
    }

    void setAccessibility(bool reduceTransparency, bool reduceMotion)
    {
        m_reduceTransparency = reduceTransparency;
        m_reduceMotion = reduceMotion;
        Q_EMIT accessibilityChanged();
    }

private:
    Preference m_preference;
    bool m_reduceTransparency = false;
    bool m_reduceMotion = false;
};

} // namespace wm::test
