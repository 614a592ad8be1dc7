#pragma once

class QAbstractButton;

namespace wm::TabAccessibility {

// Makes a checkable button that stands for one tab of a strip read as a page tab by assistive
// tools: "selected" while it is checked, and its one action is Press, which clicks it as a
// mouse click does. (A plain checkable button offers only Toggle, which changes the check
// state without the click that switches the page.)
void markAsTab(QAbstractButton *button);

} // namespace wm::TabAccessibility
