/*
 * Turns symbol names into QIcons that hold one pixmap per size. Each pixmap starts transparent,
 * may get a background painted by a caller's callback, and then gets the named symbol drawn by
 * SystemSymbol into a square inset from its edges. make draws the symbol alone in one colour at a
 * size and at double that size. tile draws it in white on a rounded square of the accent colour at
 * several sizes. names holds the list of symbol names that the screens draw.
 */
#include "app/symbolicon.h"

#include "ui/systemsymbol.h"

#include <QPainter>
#include <QPixmap>

namespace wm::SymbolIcon {

namespace {

// Paints a square pixmap `pixels` wide; `inset` is the fraction of the side left empty on each
// edge around the symbol.
QPixmap drawn(const QString &name, int pixels, const std::function<void(QPainter &)> &under,
              const QColor &color, qreal inset)
{
    QPixmap pixmap(pixels, pixels);
    // Starting transparent matters because make paints nothing under the symbol, so every pixel
    // the symbol leaves alone must stay see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The background is painted before the symbol so that the symbol lands on top of it.
    if (under)
        under(painter);
    // With pixels 22 and inset 0.16 the margin is 3.52, so the symbol fills a 14.96-pixel square
    // centred in the pixmap; with inset 0 it fills the whole pixmap.
    const qreal margin = pixels * inset;
    SystemSymbol::draw(painter, QRectF(margin, margin, pixels - 2 * margin, pixels - 2 * margin),
                       name, color);
    return pixmap;
}

} // namespace

// With the default side of 18 the icon holds an 18-pixel and a 36-pixel pixmap. There is no
// background and no inset.
QIcon make(const QString &name, const QColor &color, int side)
{
    QIcon icon;
    for (int scale : {1, 2})
        icon.addPixmap(drawn(name, side * scale, {}, color, 0));
    return icon;
}

// With the default side of 22 the sizes are 22, 44, 16, 32 and 48. The fixed sizes give the icon a
// drawn pixmap for common tray sizes instead of a scaled one.
QIcon tile(const QString &name, const QColor &accent, int side)
{
    QIcon icon;
    for (int pixels : {side, side * 2, 16, 32, 48}) {
        // `pixels` is captured by value for each pass, so every background matches the size of its
        // own pixmap.
        const auto background = [pixels, accent](QPainter &painter) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent);
            // The corner radius is 24 % of the side, so a 48-pixel tile has corners of 11.52
            // pixels and the shape stays the same at every size.
            painter.drawRoundedRect(QRectF(0, 0, pixels, pixels), pixels * 0.24, pixels * 0.24);
        };
        icon.addPixmap(drawn(name, pixels, background, Qt::white, 0.16));
    }
    return icon;
}

const QStringList &names()
{
    // The static list is built once, on the first call, and every caller gets a reference to that
    // same list. Entries are grouped by the screen that uses them, so a symbol used on two
    // screens, such as "plus" or "eye", is listed under each.
    static const QStringList list = {
        // kinds of history rows
        QStringLiteral("text.alignleft"),
        QStringLiteral("link"),
        QStringLiteral("photo"),
        QStringLiteral("doc"),
        // section tabs
        QStringLiteral("rectangle.on.rectangle"),
        QStringLiteral("bookmark"),
        QStringLiteral("square.and.arrow.up"),
        QStringLiteral("laptopcomputer.and.iphone"),
        QStringLiteral("slider.horizontal.3"),
        // history column, list and preview
        QStringLiteral("bookmark.fill"),
        QStringLiteral("checkmark"),
        QStringLiteral("checkmark.circle"),
        QStringLiteral("checkmark.circle.fill"),
        QStringLiteral("circle"),
        QStringLiteral("arrow.up.forward.app"),
        QStringLiteral("magnifyingglass"),
        QStringLiteral("chevron.down"),
        QStringLiteral("ellipsis"),
        QStringLiteral("xmark"),
        QStringLiteral("xmark.circle.fill"),
        QStringLiteral("folder"),
        QStringLiteral("folder.badge.plus"),
        QStringLiteral("trash"),
        QStringLiteral("square.on.square"),
        QStringLiteral("arrow.up.left.and.arrow.down.right"),
        QStringLiteral("arrow.up.right.square"),
        QStringLiteral("pencil.tip.crop.circle"),
        QStringLiteral("exclamationmark.circle"),
        // tray icon and tray window
        QStringLiteral("tray.and.arrow.down"),
        QStringLiteral("plus"),
        QStringLiteral("eye"),
        QStringLiteral("pause.circle"),
        QStringLiteral("clock.arrow.circlepath"),
        QStringLiteral("ellipsis.circle"),
        // setup guide, devices and connection screens
        QStringLiteral("viewfinder"),
        QStringLiteral("power"),
        QStringLiteral("arrow.left.arrow.right"),
        QStringLiteral("camera"),
        QStringLiteral("arrow.right"),
        QStringLiteral("questionmark.circle"),
        QStringLiteral("desktopcomputer"),
        QStringLiteral("network"),
        // settings
        QStringLiteral("internaldrive"),
        // tip jar
        QStringLiteral("cup.and.saucer"),
        // screenshot editor
        QStringLiteral("photo.badge.exclamationmark"),
        QStringLiteral("arrow.uturn.backward"),
        QStringLiteral("doc.on.doc"),
        QStringLiteral("square.and.arrow.down"),
        QStringLiteral("crop"),
        QStringLiteral("pencil.tip"),
        QStringLiteral("rectangle"),
        QStringLiteral("arrow.up.right"),
        QStringLiteral("textformat"),
        QStringLiteral("lineweight"),
        // desktop actions and their shortcut settings
        QStringLiteral("macwindow"),
        QStringLiteral("tray"),
        QStringLiteral("paperplane"),
        QStringLiteral("macwindow.on.rectangle"),
        QStringLiteral("display"),
        QStringLiteral("keyboard"),
        // floating history panel
        QStringLiteral("square.and.pencil"),
        // preview window
        QStringLiteral("chevron.left"),
        QStringLiteral("chevron.right"),
        // vault browser, move sheet and export sheet
        QStringLiteral("doc.text"),
        QStringLiteral("film"),
        QStringLiteral("plus"),
        QStringLiteral("pencil"),
        QStringLiteral("star"),
        QStringLiteral("archivebox"),
        QStringLiteral("eye"),
        // account screen (the two boxes tick the consent to link Sign in with Apple)
        QStringLiteral("envelope"),
        QStringLiteral("envelope.open"),
        QStringLiteral("info.circle"),
        QStringLiteral("checkmark.square.fill"),
        QStringLiteral("square"),
    };
    return list;
}

} // namespace wm::SymbolIcon
