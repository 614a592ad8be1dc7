/*
 * Checks RoundedCard's layout and its painting. The first test places two fixed-size children with
 * a given padding, spacing and flow, and compares their positions with hand-worked numbers. The
 * second renders several looks offscreen and samples three pixels each time: the centre, the left
 * edge halfway down and the top-left corner.
 */
#include "ui/roundedcard.h"

#include <QImage>
#include <gtest/gtest.h>

namespace wm {
namespace {

// Wraps a fixed colour as the per-widget callable RoundedCard::Colour; the widget it is given is
// ignored.
RoundedCard::Colour constant(QColor colour)
{
    return [colour](const QWidget *) { return colour; };
}

TEST(RoundedCardTest, PaddingAndFlowPlaceTheChildren)
{
    struct Case {
        Qt::Orientation flow;
        QPoint second; // where the second child starts
    };
    // Left padding 7, top 5, child 20×10, spacing 4. A row puts the second child at x = 7+20+4 =
    // 31. A column puts it at y = 5+10+4 = 19.
    const Case cases[] = {{Qt::Horizontal, {7 + 20 + 4, 5}}, {Qt::Vertical, {7, 5 + 10 + 4}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flow == Qt::Horizontal ? "row" : "column");
        // The padding reads left, top, right, bottom, as the QMargins check below confirms.
        RoundedCard card({.padding = {7, 5, 3, 2}}, c.flow);
        card.boxLayout()->setSpacing(4);
        QWidget *children[2];
        for (QWidget *&child : children) {
            child = new QWidget(&card);
            child->setFixedSize(20, 10);
            card.boxLayout()->addWidget(child, 0, Qt::AlignLeft | Qt::AlignTop);
        }
        // The stretch keeps both children packed at the start instead of spread across the 120×80
        // card.
        card.boxLayout()->addStretch(1);
        card.resize(120, 80);
        // Runs the layout now, so pos() is valid without showing the card.
        card.boxLayout()->activate();
        EXPECT_EQ(children[0]->pos(), QPoint(7, 5));
        EXPECT_EQ(children[1]->pos(), c.second);
        EXPECT_EQ(card.boxLayout()->contentsMargins(), QMargins(7, 5, 3, 2));
    }
}

TEST(RoundedCardTest, PaintsFillBorderAndInsetAsGiven)
{
    // none is transparent black, the same as the image's starting fill, so any pixel the card
    // leaves unpainted compares equal to it.
    const QColor red(255, 0, 0), blue(0, 0, 255), none(0, 0, 0, 0);
    RoundedCard::Look filled{.radius = 12, .fill = constant(red)};
    RoundedCard::Look bordered = filled;
    bordered.border = constant(blue);
    bordered.borderWidth = 2;
    bordered.inset = 1; // the 2-wide border then lies inside the edge
    RoundedCard::Look zeroWidth = bordered;
    zeroWidth.borderWidth = 0; // a pen of width 0 would be Qt's one-pixel cosmetic line
    zeroWidth.inset = 0;
    RoundedCard::Look outline = bordered;
    outline.fill = {};
    RoundedCard::Look inset = filled;
    inset.inset = 4;
    struct Case {
        const char *name;
        RoundedCard::Look look;
        QColor centre, edge;
        int edgeX; // on the left edge, halfway down
    };
    const Case cases[] = {
        {"fill only", filled, red, red, 0},
        {"border inside the edge", bordered, red, blue, 0},
        {"border of width 0 paints none", zeroWidth, red, red, 0},
        {"border without fill", outline, none, blue, 0},
        {"inset keeps the shape off the edge", inset, red, none, 2},
    };
    // Compares #AARRGGBB strings, so alpha counts and failure messages print readable colours.
    const auto argb = [](QColor colour) { return colour.name(QColor::HexArgb).toStdString(); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RoundedCard card(c.look, Qt::Vertical);
        card.resize(60, 40);
        QImage image(card.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Only DrawChildren is passed, without the window background, so the transparent image
        // receives nothing but the card's own painting.
        card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_EQ(argb(image.pixelColor(30, 20)), argb(c.centre));
        EXPECT_EQ(argb(image.pixelColor(c.edgeX, 20)), argb(c.edge));
        // (0,0) lies outside the radius-12 curve in every case, so it must stay unpainted.
        EXPECT_EQ(argb(image.pixelColor(0, 0)), argb(none)) << "the corner is rounded off";
    }
}

} // namespace
} // namespace wm
