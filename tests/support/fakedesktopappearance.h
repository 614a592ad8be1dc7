#pragma once

#include "platform/desktopappearance.h"

namespace wm::test {

// A desktop whose light/dark setting the test sets; every set reports a change, as the portal
// may repeat a value.
class FakeDesktopAppearance : public DesktopAppearance {
public:
    explicit FakeDesktopAppearance(Preference preference = Preference::preferLight)
        : m_preference(preference)
    {}

    Preference preference() const override { return m_preference; }

    void setPreference(Preference preference)
    {
        m_preference = preference;
        Q_EMIT preferenceChanged();
    }

private:
    Preference m_preference;
};

} // namespace wm::test
