#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace wm {

// The 42 × 24 capsule with its knob. Knob slide and both colour changes run together over
// 0.15 s (ease in and out), or jump at once when the window asks for reduced motion.
class SwitchGraphic : public QWidget {
    Q_OBJECT
public:
    explicit SwitchGraphic(QWidget *parent = nullptr);

    void setOn(bool on);
    qreal position() const { return m_position; }

    QSize sizeHint() const override { return {42, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation m_animation;
    qreal m_position = 0;
    bool m_on = false;
};

} // namespace wm
