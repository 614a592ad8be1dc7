#pragma once

#include <QObject>

namespace wm {

// The desktop's own light/dark setting. Values follow the desktop portal's "color-scheme"
// setting: no preference, prefer dark, prefer light.
class DesktopAppearance : public QObject {
    Q_OBJECT
public:
    enum class Preference { noPreference = 0, preferDark = 1, preferLight = 2 };

    using QObject::QObject;

    // The setting as last observed; cheap, never blocks.
    virtual Preference preference() const = 0;

Q_SIGNALS:
    // The observed setting changed (may also fire when an equal value was reported again).
    void preferenceChanged();
};

} // namespace wm
