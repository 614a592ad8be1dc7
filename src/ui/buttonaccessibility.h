#pragma once

#include <QAbstractButton>
#include <QAccessibleWidget>

namespace wm {

// The accessible interface of a checkable button that assistive tools are not to read as a check
// box (a tab of a strip, a disclosure): named by its accessible name, else its text; its one
// action, Press, clicks it as a mouse click does. (Qt's interface for a checkable button offers
// only Toggle, which changes the check mark without the click the button acts on.) Each kind
// gives its role and its states.
class PressableButtonInterface : public QAccessibleWidget {
public:
    PressableButtonInterface(QAbstractButton *button, QAccessible::Role role);

    QAbstractButton *button() const { return static_cast<QAbstractButton *>(object()); }

    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString &name) override;
};

namespace ButtonAccessibility {

// Has `button` read through `factory` from the next query on, `factory` (installed the first
// time) making the interface of every button that carries the property `mark`. An interface
// made before the mark (setText and the like announce themselves to assistive tools while the
// button is being built) stays cached for the button's life, so it is dropped.
void mark(QAbstractButton *button, const char *mark, QAccessible::InterfaceFactory factory);

// The factory of `Interface` for the buttons that carry the property `Mark`.
template <class Interface, const char *Mark>
QAccessibleInterface *markedFactory(const QString &, QObject *object)
{
    auto *button = qobject_cast<QAbstractButton *>(object);
    return button && button->property(Mark).toBool() ? new Interface(button) : nullptr;
}

template <class Interface, const char *Mark> void mark(QAbstractButton *button)
{
    mark(button, Mark, &markedFactory<Interface, Mark>);
}

} // namespace ButtonAccessibility

} // namespace wm
