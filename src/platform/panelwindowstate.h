#pragma once

class QWindow;

namespace wm::PanelWindowState {

// Keeps a floating panel on every workspace and above other windows: on X11 the window manager
// is asked through _NET_WM_STATE (sticky, above) and _NET_WM_DESKTOP (all desktops), before
// the window is mapped and again once it is. Elsewhere nothing happens.
void showOnEveryWorkspace(QWindow *window);

} // namespace wm::PanelWindowState
