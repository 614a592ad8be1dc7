#pragma once

#include "desktop/panels/desktoppanel.h"

#include <QRectF>
#include <memory>

class QScreen;

namespace wm {

class Preferences;

// The quick shelf's panel: a resizable floating panel that opens where it was last left
// (restored on the screen it overlaps most, clamped into the given screen otherwise), keeps its
// size limits for its screen, stores its frame on every move and resize and when hidden, and
// pulls itself back inside when the screens change (storing the final frame once).
class QuickShelfPanel : public DesktopPanel {
    Q_OBJECT
public:
    QuickShelfPanel(QScreen *screen, std::shared_ptr<Preferences> preferences, QWidget *content,
                    QWidget *parent = nullptr);

    // The frame in desktop coordinates (y up), as stored.
    QRectF frame() const;
    void setFrame(const QRectF &frame);
    // The visible frame of the panel's screen, in desktop coordinates.
    QRectF visibleFrame() const;
    // Shows the panel on its stored frame.
    void present();

    // After a change of the screens.
    void adjustToScreens();

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void applySizeLimits();
    void saveFrame();

    std::shared_ptr<Preferences> m_preferences;
    QScreen *m_screen;
    bool m_adjusting = false;
    bool m_restoring = true;
};

// The drag grip of the quick shelf's resize handle: dragging it resizes its window from the
// top edge down and to the right, never moves it.
class QuickShelfResizeGrip : public QWidget {
    Q_OBJECT
public:
    explicit QuickShelfResizeGrip(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QPointF> m_initialPoint;
    std::optional<QRectF> m_initialFrame;
};

} // namespace wm
