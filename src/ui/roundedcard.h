#pragma once

#include <QBoxLayout>
#include <QColor>
#include <QMargins>
#include <QWidget>
#include <functional>

class QPainter;

namespace wm {

// A rounded container drawn behind its child widgets: a filled shape and an optional border
// along it. The card owns a box layout whose margins are the padding.
class RoundedCard : public QWidget {
    Q_OBJECT
public:
    // A colour taken from the widget being painted (its scheme or palette).
    using Colour = std::function<QColor(const QWidget *)>;

    struct Look {
        qreal radius = 12;
        Colour fill = {};   // no fill when empty
        Colour border = {}; // no border when empty
        qreal borderWidth = 0;
        // How far the shape lies inside the widget's edges; half the border width keeps the
        // border inside.
        qreal inset = 0;
        QMargins padding = {};
    };

    RoundedCard(Look look, Qt::Orientation flow, QWidget *parent = nullptr);

    // The card's layout: a column or a row as given, its margins the padding.
    QBoxLayout *boxLayout() const { return m_layout; }

    // Paints `look` into `rect`; for widgets that cannot be a card themselves (a button, a
    // window) but show the same shape.
    static void paint(QPainter &painter, const QRectF &rect, const Look &look,
                      const QWidget *widget);

    // The theme's surface colour at `opacity`.
    static Colour surface(float opacity = 1);
    // The primary label colour at `opacity`: the faint borders and washes.
    static Colour label(float opacity);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    QBoxLayout *m_layout;
};

} // namespace wm
