/*
 * Lists the desktop actions in their declaration order and maps each one to its title, passed
 * through tr8.
 */
#include "app/desktopaction.h"

#include "core/localizedtext.h"

namespace wm::DesktopActions {

const QList<DesktopAction> &allCases()
{
    // Built once, on the first call, and kept for the program's run; its order follows the enum's
    // declaration.
    static const QList<DesktopAction> all{
        DesktopAction::app,          DesktopAction::history,       DesktopAction::shelf,
        DesktopAction::send,         DesktopAction::windowCapture, DesktopAction::regionCapture,
        DesktopAction::screenCapture};
    return all;
}

QString title(DesktopAction action)
{
    switch (action) {
    case DesktopAction::app:
        return tr8("呼出 Wrenmantle");
    case DesktopAction::history:
        return tr8("呼出剪贴板历史");
    case DesktopAction::shelf:
        return tr8("呼出暂存台");
    case DesktopAction::send:
        return tr8("发送当前剪贴板");
    case DesktopAction::windowCapture:
        return tr8("截取窗口");
    case DesktopAction::regionCapture:
        return tr8("截取区域");
    case DesktopAction::screenCapture:
        return tr8("截取全屏");
    }
    // Reached only for a value outside the seven cases, which gets an empty title.
    return {};
}

} // namespace wm::DesktopActions
