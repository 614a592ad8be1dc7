#pragma once

class QWindow;

namespace wm::PanelWindowState {

// Keeps a floating panel on every workspace and above other windows: on X11 the window manager
// is asked through _NET_WM_STATE (sticky, above) and _NET_WM_DESKTOP (all desktops), before
// the window is mapped and again once it is. Elsewhere nothing happens.
void showOnEveryWorkspace(QWindow *window);

// Whether what lies behind a translucent window shows through it. On X11 that takes a compositing
// manager, which owns the selection _NET_WM_CM_S0 (of the one screen desktops have today); without
// one the server shows the window's pixels as if laid over black. Other platforms (Wayland)
// composite every window. Asks the X server each time.
bool translucencyShows();

} // namespace wm::PanelWindowState
