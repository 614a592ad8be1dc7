#pragma once

#include <QObject>

namespace wm {

// The desktop's own light/dark setting and its accessibility wishes. Values follow the desktop
// portal's "color-scheme" setting: no preference, prefer dark, prefer light.
class DesktopAppearance : public QObject {
    Q_OBJECT
public:
    enum class Preference { noPreference = 0, preferDark = 1, preferLight = 2 };

    using QObject::QObject;

    // The setting as last observed; cheap, never blocks.
    virtual Preference preference() const = 0;

    // The user asked for opaque surfaces (a high-contrast or reduced-transparency setting).
    virtual bool reduceTransparency() const { return false; }

    // The user asked for less motion (animations switched off).
    virtual bool reduceMotion() const { return false; }

Q_SIGNALS:
    // The observed setting changed (may also fire when an equal value was reported again).
    void preferenceChanged();

    // `reduceTransparency()` or `reduceMotion()` may have changed.
    void accessibilityChanged();
};

} // namespace wm
