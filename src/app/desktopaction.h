#pragma once

#include <QList>
#include <QString>

namespace wm {

// The seven desktop actions that have global hot keys and entries in the quick-actions menu.
// Declaration order is the order every list shows them in.
enum class DesktopAction { app, history, shelf, send, windowCapture, regionCapture, screenCapture };

namespace DesktopActions {
const QList<DesktopAction> &allCases();
// The action's title, resolved for the current language.
QString title(DesktopAction action);
} // namespace DesktopActions

} // namespace wm
