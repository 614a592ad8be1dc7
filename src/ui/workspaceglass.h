#pragma once

#include "settings/colorscheme.h"

#include <QColor>
#include <QWidget>
#include <optional>

class QPainter;

namespace wm {

// The rounded background of a floating workspace. With reduced transparency it is the opaque
// surface colour; otherwise a translucent material with a thin white inner border, faint in
// the dark scheme and strong in the light one. (This desktop has no system glass effect, so the
// material form is the translucent one.) Where nothing shows through a translucent window (X11
// without a compositing manager, which shows it as if laid over black and made the light
// material a dark grey) it is the opaque surface too; that is looked at each time it is shown.
class WorkspaceGlass : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal borderWidth = 0.7;

    struct Look {
        QColor fill;
        std::optional<QColor> border; // stroked inside the shape, `borderWidth` wide
    };
    static Look look(ColorScheme scheme, bool reduceTransparency);
    static void paint(QPainter &painter, const QRectF &rect, qreal cornerRadius, const Look &look);

    // Content placed in this widget's layout lies on the glass.
    explicit WorkspaceGlass(qreal cornerRadius, QWidget *parent = nullptr);
    qreal cornerRadius() const { return m_cornerRadius; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    qreal m_cornerRadius;
    bool m_translucencyShows = true;
};

} // namespace wm
