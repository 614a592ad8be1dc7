#pragma once

class QScrollArea;

namespace wm::PageScroll {

// Makes `area`, which holds a page or a sheet's content, scroll for the keyboard without being a
// stop of its own. Qt's scroll area takes the keyboard focus itself: one more Tab stop that does
// nothing, which screen readers hear as a nameless "filler". This one never takes it: Tab goes
// from control to control and the area shows the control that takes the focus, also when the
// focus comes from outside the area (a header, a footer), but not when its window gets the
// keyboard back from another; a click never scrolls it. While the
// area is shown, the scroll keys (Up, Down, Page Up, Page Down) that no control of its window
// takes scroll it, as they did while it had the focus; so do Up and Down on a button that is the
// window's only stop, which has nowhere to move the focus with them.
void install(QScrollArea *area);

} // namespace wm::PageScroll
