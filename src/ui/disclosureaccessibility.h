#pragma once

class QAbstractButton;

namespace wm::DisclosureAccessibility {

// Makes a checkable button that shows and hides a section below it (checked while the section
// shows) read by assistive tools as a push button that is expandable, expanded while checked,
// and whose one action, Press, clicks it as a mouse click does. (Qt reads a checkable button as a
// check box whose action only toggles the mark, without the click that opens the section.)
void markAsDisclosure(QAbstractButton *button);

} // namespace wm::DisclosureAccessibility
