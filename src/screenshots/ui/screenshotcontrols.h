#pragma once

#include "screenshots/screenshotannotation.h"

#include <QAbstractButton>
#include <QIcon>

namespace wm {

// Small painted controls of the screenshot editor.
namespace ScreenshotControls {
// A symbol drawn in one colour, at 1× and 2×.
QIcon symbolIcon(const QString &name, const QColor &color, int side = 18);
} // namespace ScreenshotControls

// A tool of the options band: its symbol in a 38 × 34 frame, accent-coloured on the accent wash
// while selected.
class ScreenshotToolButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ScreenshotToolButton(ScreenshotTool tool, QWidget *parent = nullptr);
    ScreenshotTool tool() const { return m_tool; }
    QSize sizeHint() const override { return {38, 34}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ScreenshotTool m_tool;
};

// An ink of the options band: a 17-point disc with a faint outline, ringed in the accent
// colour while selected; 25 × 25 in all.
class ScreenshotInkSwatch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ScreenshotInkSwatch(ScreenshotInk ink, QWidget *parent = nullptr);
    ScreenshotInk ink() const { return m_ink; }
    QSize sizeHint() const override { return {25, 25}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ScreenshotInk m_ink;
};

// A hairline between the editor's rows (or between groups of a row), at opacity 0.45.
class ScreenshotDivider : public QWidget {
    Q_OBJECT
public:
    explicit ScreenshotDivider(Qt::Orientation orientation = Qt::Horizontal,
                               QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Orientation m_orientation;
};

// The tool options band's background: the theme's surface colour at opacity 0.65.
class ScreenshotBand : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A spinning arc, for work that runs: the opening and exports.
class ScreenshotSpinner : public QWidget {
    Q_OBJECT
public:
    explicit ScreenshotSpinner(int side, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int m_side;
    int m_angle = 0;
    int m_timer = 0;
};

} // namespace wm
