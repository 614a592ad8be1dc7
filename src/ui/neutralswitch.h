#pragma once

#include <QAbstractButton>

class QGraphicsOpacityEffect;

namespace wm {

class SwitchGraphic;
class SwitchStateWord;

// A settings switch row: the caller's label on the leading side, then the state word
// ("已开启"/"已关闭") and a small neutral-grey capsule. The switch keeps no value of its own:
// a click anywhere in the row (or Space) asks for the flipped value through `toggleRequested`,
// and the row shows whatever the owner sets back with setOn(), so a refused change simply
// leaves it as it was. Assistive tools read it as a check box, checked while on.
class NeutralSwitch : public QAbstractButton {
    Q_OBJECT
public:
    // `label` becomes part of the row (and is made transparent to clicks).
    explicit NeutralSwitch(QWidget *label, QWidget *parent = nullptr);
    explicit NeutralSwitch(const QString &label, QWidget *parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on);

    QString stateText() const;
    // Where the knob is between its ends: 0 at the leading end (off), 1 at the trailing end.
    qreal knobPosition() const;

Q_SIGNALS:
    void toggleRequested(bool on);

protected:
    void paintEvent(QPaintEvent *event) override {}
    void nextCheckState() override;
    void changeEvent(QEvent *event) override;

private:
    void updateTexts();
    void keepLabelColours();

    bool m_on = false;
    SwitchStateWord *m_state;
    SwitchGraphic *m_graphic;
    QGraphicsOpacityEffect *m_opacity;
    QWidget *m_label;
};

} // namespace wm
