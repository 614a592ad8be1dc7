#include "ui/neutralswitch.h"

#include "settings/neutralswitchstyle.h"
#include "ui/switchgraphic.h"
#include "ui/switchstateword.h"
#include "ui/viewenvironment.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>

namespace wm {

namespace {

// The words of a row label: the label's own text, or the texts of the labels it holds (a
// symbol and a title, a title and a detail) in their order.
QString labelText(const QWidget &label)
{
    if (const auto *text = qobject_cast<const QLabel *>(&label))
        return text->text();
    QStringList words;
    for (const QLabel *text : label.findChildren<QLabel *>()) {
        if (!text->text().isEmpty())
            words.append(text->text());
    }
    return words.join(QLatin1Char(' '));
}

} // namespace

NeutralSwitch::NeutralSwitch(QWidget *label, QWidget *parent)
    : QAbstractButton(parent), m_state(new SwitchStateWord(this)),
      m_graphic(new SwitchGraphic(this)), m_opacity(new QGraphicsOpacityEffect(this)),
      m_label(label)
{
    setFocusPolicy(Qt::StrongFocus);
    // Checkable, so that assistive tools read a check box with its state and hear each change;
    // the checked state only mirrors what the owner set (nextCheckState() flips nothing).
    setCheckable(true);
    m_opacity->setOpacity(1.0);
    setGraphicsEffect(m_opacity);

    // Clicks anywhere on the row, the label and the empty middle included, reach the button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(NeutralSwitchStyle::rowSpacing));
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_state, 0, Qt::AlignVCenter);
    row->addWidget(m_graphic, 0, Qt::AlignVCenter);

    // A screen reader names the switch by its row's words; the state word is its value.
    setAccessibleName(labelText(*label));
    setAccessibleDescription(NeutralSwitchStyle::accessibilityHint());
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT toggleRequested(!m_on); });
    // A toggle from outside a click (a screen reader's action) is a request like a click: the
    // row goes back to the owner's value until the owner sets the new one.
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        if (checked == m_on)
            return;
        Q_EMIT toggleRequested(checked);
        setChecked(m_on);
    });
    updateTexts();
    keepLabelColours();
}

NeutralSwitch::NeutralSwitch(const QString &label, QWidget *parent)
    : NeutralSwitch(
          [&] {
              auto *text = new QLabel(label);
              text->setTextFormat(Qt::PlainText);
              return text;
          }(),
          parent)
{}

void NeutralSwitch::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    m_graphic->setOn(on);
    updateTexts();
    setChecked(on);
}

void NeutralSwitch::nextCheckState()
{
    // A click asks (toggleRequested); the row changes only when the owner sets the value back.
}

QString NeutralSwitch::stateText() const
{
    return m_state->text();
}

qreal NeutralSwitch::knobPosition() const
{
    return m_graphic->position();
}

void NeutralSwitch::updateTexts()
{
    const QString word = NeutralSwitchStyle::stateWord(m_on);
    m_state->setText(word);
    // Screen readers get the state as the button's text; the word itself is not read twice.
    setText(word);
}

void NeutralSwitch::keepLabelColours()
{
    // A disabled row is drawn at half opacity as a whole; its label keeps its normal colours
    // rather than fading twice.
    QPalette p = m_label->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, palette().color(QPalette::Active, role));
    m_label->setPalette(p);
}

void NeutralSwitch::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        m_opacity->setOpacity(isEnabled() ? 1.0 : NeutralSwitchStyle::disabledOpacity);
    if (event->type() == QEvent::PaletteChange)
        keepLabelColours();
    QAbstractButton::changeEvent(event);
}

} // namespace wm

#include "moc_neutralswitch.cpp"
