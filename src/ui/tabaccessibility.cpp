/*
 * Gives a tab button an accessible interface with the page-tab role that reports its checked state
 * as selected, and attaches it through ButtonAccessibility::mark under this kind's own property
 * name.
 */
#include "ui/tabaccessibility.h"

#include "ui/buttonaccessibility.h"

namespace wm::TabAccessibility {

namespace {

// Passed as a template argument, so it needs static storage at namespace scope.
constexpr char tabProperty[] = "wmAccessibleTab";

class TabInterface : public PressableButtonInterface {
public:
    explicit TabInterface(QAbstractButton *button)
        : PressableButtonInterface(button, QAccessible::PageTab)
    {}

    QAccessible::State state() const override
    {
        // Starts from the widget's usual state (focus, enabled and so on) and adds both selected
        // and checked from one check state, so tools that read either one find the current tab.
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = button()->isChecked();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }
};

} // namespace

void markAsTab(QAbstractButton *button)
{
    ButtonAccessibility::mark<TabInterface, tabProperty>(button);
}

} // namespace wm::TabAccessibility
