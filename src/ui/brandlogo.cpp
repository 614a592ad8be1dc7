/*
 * Draws the application's logo from an SVG image chosen by a logo style and a colour scheme. The
 * style is either fixed at construction or read from the preferences on each paint, and a change
 * of the stored style key asks for a repaint. imagePath combines style and scheme into a file
 * path, and paintEvent renders that file centred and scaled to fit.
 */
#include "ui/brandlogo.h"

#include "platform/preferences.h"
#include "settings/brandimages.h"
#include "ui/viewenvironment.h"

#include <QPainter>
#include <QSvgRenderer>

namespace wm {

BrandLogo::BrandLogo(std::shared_ptr<Preferences> preferences, QWidget *parent)
    : QWidget(parent), m_preferences(std::move(preferences))
{
    // Only the logo-style key causes a repaint; other preference changes are ignored.
    connect(m_preferences.get(), &Preferences::valueChanged, this, [this](const QString &key) {
        if (key == AppLogoStyle::storageKey())
            update();
    });
}

BrandLogo::BrandLogo(AppLogoStyle style, QWidget *parent) : QWidget(parent), m_style(style) {}

AppLogoStyle BrandLogo::style() const
{
    if (m_style)
        return *m_style;
    // Reached only from the preferences constructor, the one that sets m_preferences.
    return AppLogoStyle::stored(*m_preferences);
}

QString BrandLogo::imagePath() const
{
    const AppLogoStyle current = style();
    // A style with its own scheme wins over the one inherited from the window.
    const ColorScheme scheme =
        current.preferredColorScheme().value_or(ViewEnvironment::colorScheme(this));
    return BrandImages::path(current.logoAssetName(), scheme);
}

void BrandLogo::paintEvent(QPaintEvent *)
{
    // Built anew on each paint, so a changed style or scheme shows at once; an unreadable file
    // leaves the widget blank.
    QSvgRenderer renderer(imagePath());
    if (!renderer.isValid())
        return;
    QSizeF size = renderer.defaultSize();
    // Example: a 100×50 SVG in a 64×64 widget becomes 64×32 and is placed at y 16.
    size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                        size.height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, target);
}

} // namespace wm

#include "moc_brandlogo.cpp"
