// The symbol drawings: every name the screens ask for has its own drawing, and it draws.
#include "app/history/mainwindow.h"
#include "app/symbolicon.h"
#include "core/clipboardpayload.h"
#include "core/receivedclip.h"
#include "support/renderpng.h"
#include "ui/systemsymbol.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

namespace wm {
namespace {

QString resourceOf(const QString &name)
{
    return QStringLiteral(":/images/symbol-") + name + QStringLiteral(".svg");
}

// The symbol drawn in `ink` on a transparent square of `side` pixels.
QImage drawn(const QString &name, int side, const QColor &ink = QColor(20, 90, 200))
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    EXPECT_TRUE(SystemSymbol::draw(painter, QRectF(0, 0, side, side), name, ink))
        << name.toStdString();
    return image;
}

double coverage(const QImage &image)
{
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 127;
    return double(inked) / (image.width() * image.height());
}

// The table of names plus the names chosen by data: the tab of every section (and of an
// unknown one) and the symbol of every kind of history row.
QStringList requestedNames()
{
    QStringList names = SymbolIcon::names();
    for (const QString &section : MainWindow::sections() + QStringList{QStringLiteral("其他")})
        names << MainWindow::tabSymbol(section);
    for (ClipboardKind kind : allClipboardKinds()) {
        ReceivedClip clip;
        clip.kind = kind;
        names << clip.systemImage();
    }
    names.removeDuplicates();
    return names;
}

TEST(Symbols, EveryRequestedNameHasItsOwnDrawing)
{
    const QStringList names = requestedNames();
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(QFile::exists(resourceOf(name))) << "no drawing for " << name.toStdString();
        QSvgRenderer renderer(resourceOf(name));
        ASSERT_TRUE(renderer.isValid());
        EXPECT_EQ(renderer.defaultSize(), QSize(24, 24));

        const QImage image = drawn(name, 48);
        // Something visible, but not a solid block: a drawing that failed to parse into shapes
        // or lost its outline styling shows up as empty or as a filled square.
        const double inked = coverage(image);
        EXPECT_GT(inked, 0.03);
        EXPECT_LT(inked, 0.85);
    }
}

TEST(Symbols, OutlinesStayOpenAndFilledShapesKeepTheirCutOuts)
{
    // Point in 24-unit drawing coordinates, and whether the drawing covers it.
    struct Case {
        const char *name;
        QPointF point;
        bool inked;
    };
    const Case cases[] = {
        {"circle", {12, 12}, false},
        {"checkmark.circle", {6, 12}, false},
        {"bookmark", {12, 9}, false},
        {"bookmark.fill", {12, 9}, true},
        {"xmark.circle.fill", {6, 12}, true},
        {"xmark.circle.fill", {12, 12}, false}, // the cross is cut out of the disc
        {"checkmark.circle.fill", {6, 12}, true},
        {"checkmark.circle.fill", {10.9, 15.5}, false}, // so is the tick
        {"folder", {12, 14}, false},
        {"ellipsis", {12, 12}, true},
    };
    for (const Case &c : cases) {
        const QString name = QLatin1String(c.name);
        SCOPED_TRACE(name.toStdString());
        const QImage image = drawn(name, 96);
        const QPoint at = (c.point * 4).toPoint();
        EXPECT_EQ(qAlpha(image.pixel(at)) > 127, c.inked) << c.point.x() << "," << c.point.y();
    }
}

TEST(Symbols, ContactSheetForReview)
{
    const QStringList names = requestedNames();
    const int cell = 40, columns = 10;
    const int rows = int((names.size() + columns - 1) / columns);
    QImage sheet(columns * cell, rows * cell, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < names.size(); ++i) {
        const QRectF box((i % columns) * cell + 8, (i / columns) * cell + 8, 24, 24);
        SystemSymbol::draw(painter, box, names[i], Qt::black);
    }
    painter.end();
    EXPECT_TRUE(test::hasContent(sheet));
    EXPECT_TRUE(sheet.save(
        test::renderOutputPath(QStringLiteral("symbols"), QStringLiteral("symbols.png"))));
}

} // namespace
} // namespace wm
