#pragma once

#include "settings/applogostyle.h"

#include <QWidget>
#include <memory>
#include <optional>

namespace wm {

class Preferences;

// The application's logo. Either follows the stored icon style (redrawn when the key changes)
// or shows one fixed style. Fills the frame it is given while keeping the image's aspect
// ratio; size, clipping and corner rounding are the caller's.
class BrandLogo : public QWidget {
    Q_OBJECT
public:
    explicit BrandLogo(std::shared_ptr<Preferences> preferences, QWidget *parent = nullptr);
    explicit BrandLogo(AppLogoStyle style, QWidget *parent = nullptr);

    // The style drawn now: the fixed one, or the stored one (`crystal` for unknown text).
    AppLogoStyle style() const;
    // The image drawn now, after applying the style's own scheme or the inherited one.
    QString imagePath() const;

    QSize sizeHint() const override { return {64, 64}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<Preferences> m_preferences;
    std::optional<AppLogoStyle> m_style;
};

} // namespace wm
