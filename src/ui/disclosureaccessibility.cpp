/*
 * Makes a checkable button read as an expandable push button whose expanded state follows its
 * check mark. markAsDisclosure routes the button through DisclosureInterface, which reports
 * expandable, expanded and collapsed from isChecked, and sends a state-change notice on every
 * toggle.
 */
#include "ui/disclosureaccessibility.h"

#include "ui/buttonaccessibility.h"

namespace wm::DisclosureAccessibility {

namespace {

constexpr char disclosureProperty[] = "wmAccessibleDisclosure";

class DisclosureInterface : public PressableButtonInterface {
public:
    explicit DisclosureInterface(QAbstractButton *button)
        : PressableButtonInterface(button, QAccessible::Button)
    {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = button()->isChecked();
        s.collapsed = !button()->isChecked();
        return s;
    }
};

} // namespace

void markAsDisclosure(QAbstractButton *button)
{
    ButtonAccessibility::mark<DisclosureInterface, disclosureProperty>(button);
    // Opening and closing are announced as the change of "expanded" they are.
    QObject::connect(button, &QAbstractButton::toggled, button, [button] {
        // Only the flags set here are announced as changed; the new values are read back from
        // state().
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(button, changed);
        QAccessible::updateAccessibility(&event);
    });
}

} // namespace wm::DisclosureAccessibility
