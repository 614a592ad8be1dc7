/*
 * Builds the main window's menu commands as a flat list of entries, each tagged with the menu it
 * belongs in, and gives each menu its title. entries() reads the receiver at the moment it is
 * called, so titles and the pause entry's enabled state are a snapshot. A caller rebuilds the list
 * when changed fires, and the constructor relays that signal from the receiver.
 */
#include "app/receivercommands.h"

#include "app/appneighbours.h"
#include "app/shellreceiver.h"
#include "core/localizedtext.h"

namespace wm {

ReceiverCommands::ReceiverCommands(ShellReceiver &receiver, DesktopToolsService &desktop,
                                   std::function<void()> openMainWindow, std::function<void()> quit,
                                   QObject *parent)
    : QObject(parent), m_receiver(receiver), m_desktop(desktop),
      m_openMainWindow(std::move(openMainWindow)), m_quit(std::move(quit))
{
    connect(&m_receiver, &ShellReceiver::changed, this, &ReceiverCommands::changed);
}

QString ReceiverCommands::menuTitle(Placement placement)
{
    switch (placement) {
    case Placement::applicationMenu:
        return QStringLiteral("Wrenmantle");
    case Placement::fileMenu:
        return tr8("文件");
    case Placement::quickActions:
        return tr8("快捷操作");
    }
    // Reached only if placement holds a value outside the enum; the title is then empty.
    return {};
}

QList<ReceiverCommands::Entry> ReceiverCommands::entries() const
{
    QList<Entry> list;
    // The lambdas below capture raw pointers to the receiver and desktop service and a copy of the
    // open callback, so they must not run after those objects are gone.
    ShellReceiver *receiver = &m_receiver;
    const auto open = m_openMainWindow;

    list.append({Placement::fileMenu, tr8("打开 Wrenmantle"), true,
                 QKeySequence(Qt::CTRL | Qt::Key_0), open});

    // Adds one quick action per desktop action, in the order allCases() gives; each captures its
    // own action value.
    for (DesktopAction action : DesktopActions::allCases()) {
        DesktopToolsService *desktop = &m_desktop;
        list.append(
            {Placement::quickActions, DesktopActions::title(action), true, {}, [desktop, action] {
                 desktop->perform(action);
             }});
    }

    list.append(
        {Placement::applicationMenu, tr8("发送当前剪贴板到我的设备"), true, {}, [receiver, open] {
             receiver->sendCurrentClipboard();
             open();
         }});
    // The title shows what a click will do, and the entry stays disabled while no device is
    // paired.
    list.append({Placement::applicationMenu,
                 m_receiver.paused() ? tr8("继续设备连接") : tr8("暂停设备连接"),
                 m_receiver.isPaired(),
                 {},
                 [receiver] { receiver->togglePaused(); }});
    list.append({Placement::applicationMenu, tr8("设置…"), true,
                 QKeySequence(Qt::CTRL | Qt::Key_Comma),
                 [receiver, open] {
                     receiver->setSection(QStringLiteral("设置"));
                     open();
                 },
                 true});
    list.append({Placement::applicationMenu, tr8("退出 Wrenmantle"), true,
                 QKeySequence(Qt::CTRL | Qt::Key_Q), m_quit, true});
    return list;
}

} // namespace wm

#include "moc_receivercommands.cpp"
