/*
 * One static table gives each DesktopAction its raw value, command name, title, symbol and default
 * key code. The enum value indexes the table directly, and the reverse lookups scan allCases,
 * comparing one column.
 */
#include "desktop/desktopaction.h"

#include "core/localizedtext.h"

namespace wm::DesktopActions {

namespace {

struct Row {
    const char *raw;
    const char *command;
    const char *title;
    const char *symbol;
    quint32 key;
};

const Row &row(DesktopAction action)
{
    static const Row rows[] = {
        {"app", "main-window", "呼出 Wrenmantle", "macwindow", 49},
        {"history", "history-panel", "呼出剪贴板历史", "clock.arrow.circlepath", 9},
        {"shelf", "quick-shelf", "呼出暂存台", "tray", 1},
        {"send", "send-clipboard", "发送当前剪贴板", "paperplane", 36},
        {"windowCapture", "capture-window", "截取窗口", "macwindow.on.rectangle", 18},
        {"regionCapture", "capture-region", "截取区域", "viewfinder", 19},
        {"screenCapture", "capture-screen", "截取全屏", "display", 20},
    };
    // The rows must stay in the enum's declaration order, because the index is int(action).
    return rows[int(action)];
}

// The action whose row has `text` in `field`.
std::optional<DesktopAction> actionWhere(const char *Row::*field, const QString &text)
{
    for (DesktopAction action : allCases()) {
        // An exact, case-sensitive comparison: "App" or "main window" give nullopt.
        if (text == QLatin1String(row(action).*field))
            return action;
    }
    return std::nullopt;
}

} // namespace

const QList<DesktopAction> &allCases()
{
    // Declaration order; when two rows share a value, the reverse lookups return the first action
    // in this order.
    static const QList<DesktopAction> all{
        DesktopAction::app,          DesktopAction::history,       DesktopAction::shelf,
        DesktopAction::send,         DesktopAction::windowCapture, DesktopAction::regionCapture,
        DesktopAction::screenCapture};
    return all;
}

QString title(DesktopAction action)
{
    return tr8(row(action).title);
}

QString rawValue(DesktopAction action)
{
    // The raw and command columns are plain ASCII, so decoding them as Latin-1 leaves them
    // unchanged.
    return QString::fromLatin1(row(action).raw);
}

std::optional<DesktopAction> fromRawValue(const QString &raw)
{
    return actionWhere(&Row::raw, raw);
}

QString commandName(DesktopAction action)
{
    return QString::fromLatin1(row(action).command);
}

std::optional<DesktopAction> fromCommandName(const QString &name)
{
    return actionWhere(&Row::command, name);
}

QString symbolName(DesktopAction action)
{
    return QString::fromLatin1(row(action).symbol);
}

quint32 defaultKeyCode(DesktopAction action)
{
    return row(action).key;
}

} // namespace wm::DesktopActions
