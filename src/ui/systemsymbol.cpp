/*
 * Renders named symbols as single-colour images and keeps finished icons for reuse. draw
 * rasterises either the application's SVG or a desktop theme icon into an offscreen image at the
 * painter's pixel ratio. It then recolours that image and paints it centred in the box. icon
 * renders through draw into a square pixmap. kept stores icons in one process-wide hash keyed by a
 * string, so repeated requests return the same QIcon.
 */
#include "ui/systemsymbol.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace wm::SystemSymbol {

namespace {

// SourceIn keeps each pixel's alpha and replaces its colour, so antialiased edges keep their
// coverage while the shape turns one flat colour.
QImage tinted(QImage image, const QColor &color)
{
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    return image;
}

// Symbol icons by symbol, colour, size and pixel ratio: the screens ask for a few dozen.
QHash<QString, QIcon> &keptIcons()
{
    // A function-local static, built on first use and shared by every caller in the process.
    static QHash<QString, QIcon> icons;
    return icons;
}

void forgetKeptIcons()
{
    keptIcons().clear();
}

} // namespace

bool draw(QPainter &painter, const QRectF &box, const QString &name, const QColor &color)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Works in device pixels: a 16 × 16 box at ratio 2 gives a 32 × 32 image. The 1 × 1 floor
    // keeps an empty or tiny box from making an invalid image.
    const QSize pixels = (box.size() * dpr).toSize().expandedTo(QSize(1, 1));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    const QString own = QStringLiteral(":/images/symbol-") + name + QStringLiteral(".svg");
    if (QFile::exists(own)) {
        QSvgRenderer renderer(own);
        QSizeF size = renderer.defaultSize();
        // Keeps the drawing's proportions: a 20 × 10 default size in a 32 × 32 image becomes 32 ×
        // 16, placed 8 pixels from the top and bottom.
        size.scale(QSizeF(pixels), Qt::KeepAspectRatio);
        const QRectF target((pixels.width() - size.width()) / 2,
                            (pixels.height() - size.height()) / 2, size.width(), size.height());
        QPainter p(&image);
        renderer.render(&p, target);
    } else {
        // Theme icon names use hyphens where symbol names use dots, so "arrow.up" is looked up as
        // "arrow-up".
        const QIcon icon =
            QIcon::fromTheme(QString(name).replace(QLatin1Char('.'), QLatin1Char('-')));
        if (icon.isNull())
            return false;
        // The theme may hand back a smaller pixmap than asked for; its own size is what gets
        // centred below, not stretched.
        image = icon.pixmap(pixels).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    const QImage result = tinted(std::move(image), color);
    // Back to logical units: a 32-pixel image at ratio 2 covers 16 points.
    QSizeF drawn = QSizeF(result.size()) / dpr;
    painter.drawImage(QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn),
                      result);
    return true;
}

QIcon icon(const QString &name, const QColor &color, int side)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Colour is keyed with its alpha, and side and ratio are keyed too, so a different opacity,
    // size or screen density each gets its own entry.
    const QString key = QStringLiteral("system %1 %2 %3 %4")
                            .arg(name, color.name(QColor::HexArgb))
                            .arg(side)
                            .arg(ratio);
    return kept(key, [&] {
        QPixmap pixmap(QSize(side, side) * ratio);
        // The pixmap's ratio is what draw reads from painter.device(), so the symbol renders at
        // full pixel density while the box stays in points.
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // When draw finds no symbol, the pixmap stays transparent and that empty icon is kept like
        // any other.
        draw(painter, QRectF(0, 0, side, side), name, color);
        // The painter is finished before the pixmap is copied into the icon.
        painter.end();
        return QIcon(pixmap);
    });
}

QIcon kept(const QString &key, const std::function<QIcon()> &make)
{
    QHash<QString, QIcon> &icons = keptIcons();
    // A hit returns the stored icon without calling `make`.
    if (const auto found = icons.constFind(key); found != icons.cend())
        return *found;
    // The first icon kept under this application object: the icons go when it does, while their
    // pixmaps can still be let go of; an application object made later starts afresh.
    if (icons.isEmpty() && QCoreApplication::instance())
        qAddPostRoutine(forgetKeptIcons);
    // A bound, should some screen ask for ever new colours.
    if (icons.size() >= 1024)
        icons.clear();
    // Made only on a miss and inserted after any clearing, so the icon just made is always in the
    // hash afterwards.
    const QIcon icon = make();
    icons.insert(key, icon);
    return icon;
}

} // namespace wm::SystemSymbol
