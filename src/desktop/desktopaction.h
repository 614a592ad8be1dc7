#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace wm {

// The seven desktop actions that have global hot keys and entries in the quick-actions menu.
// Declaration order is the order every list shows them in; the position is the hot-key id
// minus one.
enum class DesktopAction { app, history, shelf, send, windowCapture, regionCapture, screenCapture };

namespace DesktopActions {
const QList<DesktopAction> &allCases();
// The action's title, resolved for the current language at every call.
QString title(DesktopAction action);
// The stored name: the case name ("app", "windowCapture", …); also the action's id.
QString rawValue(DesktopAction action);
// The action of one of the seven raw values; nullopt for any other text.
std::optional<DesktopAction> fromRawValue(const QString &raw);
// The name of `wrenmantle --action NAME` ("history-panel", "capture-region", …).
QString commandName(DesktopAction action);
std::optional<DesktopAction> fromCommandName(const QString &name);
// The symbol shown beside the title in the shortcut settings.
QString symbolName(DesktopAction action);
// The key of the default hot key, as a US-layout virtual key code (49 Space, 9 V, …).
quint32 defaultKeyCode(DesktopAction action);
} // namespace DesktopActions

} // namespace wm
