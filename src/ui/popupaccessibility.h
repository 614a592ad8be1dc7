#pragma once

namespace wm::PopupAccessibility {

// Makes assistive tools find the popups that are open (the tray window, every menu) among the
// application's windows, after its other windows, with their names and contents. Qt's own
// application object lists every window but popups, so a screen reader walking the application
// found no open menu and no tray window, although they show and take the keys. Popups open and
// close as before; a closed one is not listed. Safe to call more than once.
void listOpenPopups();

} // namespace wm::PopupAccessibility
