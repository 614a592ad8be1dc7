/*
 * Draws a switch as a capsule track with a round knob. A single position from 0 (off) to 1 (on)
 * sets both where the knob sits and how far the off colours of track and knob have blended into
 * the on colours. setOn moves that position either at once or through the animation, and each
 * animation step stores the value and repaints. paintEvent reads the colour scheme from the
 * widget's surroundings on every paint, so a scheme change shows on the next repaint.
 */
#include "ui/switchgraphic.h"

#include "settings/neutralswitchstyle.h"
#include "ui/viewenvironment.h"

#include <QPainter>
#include <QPainterPath>

namespace wm {

namespace {

QColor blend(const QColor &from, const QColor &to, qreal t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

} // namespace

SwitchGraphic::SwitchGraphic(QWidget *parent) : QWidget(parent)
{
    setFixedSize(NeutralSwitchStyle::trackSize.toSize());
    // Clicks fall through to whatever lies beneath, so the graphic never takes a press itself.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_animation.setDuration(NeutralSwitchStyle::animationMs);
    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    // Each animation step becomes the drawn position, so painting never needs to know whether a
    // slide is running.
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_position = value.toReal();
        update();
    });
}

void SwitchGraphic::setOn(bool on)
{
    // Calling again with the same state neither restarts nor jumps the slide.
    if (on == m_on)
        return;
    m_on = on;
    const qreal target = on ? 1.0 : 0.0;
    // Stopped first, so a change in mid-slide turns around from where the knob is: switched off at
    // 0.6 of the way, it slides from 0.6 back to 0.
    m_animation.stop();
    // A hidden switch has nothing to animate on screen, so it takes its end position at once and
    // shows it there when it appears.
    if (ViewEnvironment::reduceMotion(this) || !isVisible()) {
        m_position = target;
        update();
        return;
    }
    m_animation.setStartValue(m_position);
    m_animation.setEndValue(target);
    m_animation.start();
}

void SwitchGraphic::paintEvent(QPaintEvent *)
{
    using Style = NeutralSwitchStyle;
    const Style style(ViewEnvironment::colorScheme(this));
    const QRectF track(QPointF(0, 0), Style::trackSize);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the height as radius gives the track fully round ends.
    const qreal radius = track.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(track, radius, radius);
    painter.fillPath(capsule, blend(style.trackColor(false), style.trackColor(true), m_position));

    // The pen is centred on the outline, so the rectangle is pulled in by half the pen width to
    // keep the whole stroke inside the track; a 1-point border is inset by 0.5.
    const qreal inset = Style::trackBorderWidth / 2;
    QColor border = ViewEnvironment::primaryLabel(style.colorScheme());
    border.setAlphaF(float(Style::trackBorderOpacity));
    painter.setPen(QPen(border, Style::trackBorderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(track.adjusted(inset, inset, -inset, -inset), radius - inset,
                            radius - inset);

    // The knob's left edge can move by the width minus the height. With a 42 × 24 track that is
    // 18, so it moves from knobPadding at 0 to knobPadding + 18 at 1.
    const qreal travel = track.width() - track.height();
    const QRectF knob(Style::knobPadding + travel * m_position, Style::knobPadding,
                      Style::knobDiameter, Style::knobDiameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(blend(style.knobColor(false), style.knobColor(true), m_position));
    painter.drawEllipse(knob);
}

} // namespace wm

#include "moc_switchgraphic.cpp"
