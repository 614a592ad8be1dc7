/*
 * Decides what the tray's menu-bar window shows and what its controls do. entries() builds the
 * quick menu from the receiver's current state: two status lines, the newest clip's first line
 * with a copy action, then the fixed commands. trigger() later runs an entry by its command, so a
 * menu built earlier acts on the clip it captured. The bottom bar and shelf actions dismiss the
 * window through the supplied callbacks before acting, and the receiver's changed signal is
 * relayed so views can rebuild.
 */
#include "app/receivermenupresenter.h"

#include "app/shellreceiver.h"
#include "core/displaytext.h"
#include "core/localizedtext.h"

namespace wm {

ReceiverMenuPresenter::ReceiverMenuPresenter(ShellReceiver &receiver, DesktopToolsService &desktop,
                                             Actions actions, QObject *parent)
    : QObject(parent), m_receiver(receiver), m_desktop(desktop), m_actions(std::move(actions))
{
    connect(&m_receiver, &ShellReceiver::changed, this, &ReceiverMenuPresenter::changed);
}

QString ReceiverMenuPresenter::iconSymbol() const
{
    return m_receiver.paused() ? QStringLiteral("pause.circle")
                               : QStringLiteral("square.on.square");
}

QList<ReceiverMenuPresenter::Entry> ReceiverMenuPresenter::entries() const
{
    // A plain text row; Entry's kind already defaults to text, so only the title is set.
    const auto text = [](const QString &title) {
        Entry entry;
        entry.title = title;
        return entry;
    };
    const auto action = [](const QString &title, Command command, bool enabled = true) {
        Entry entry;
        entry.kind = Entry::Kind::action;
        entry.title = title;
        entry.command = command;
        entry.enabled = enabled;
        return entry;
    };
    // One separator value is appended twice; the list holds copies.
    Entry separator;
    separator.kind = Entry::Kind::separator;

    QList<Entry> list{text(m_receiver.statusText()), text(m_receiver.sendStatus())};
    const QList<ReceivedClip> clips = m_receiver.clips();
    if (!clips.isEmpty()) {
        // One short line only: the menu would otherwise grow with a long clip.
        const QStringView title(clips.first().title);
        // For a title "abc\ndef", lineEnd is 3 and only "abc" is cut to the line length; a title
        // without a newline is cut whole.
        const qsizetype lineEnd = title.indexOf(QLatin1Char('\n'));
        list.append(
            text(displaytext::cut(lineEnd < 0 ? title : title.first(lineEnd), displaytext::line)));
        Entry copy = action(tr8("再次复制最新内容"), Command::copyNewest);
        // The clip itself is stored, so a later click copies this clip even if newer ones have
        // arrived since the menu was built.
        copy.clip = clips.first();
        list.append(copy);
    }
    list.append(separator);
    list.append(action(tr8("打开 Wrenmantle"), Command::openMain));
    list.append(action(tr8("发送当前剪贴板"), Command::sendClipboard));
    list.append(action(tr8("查看设备发送任务"), Command::showDeviceSend));
    // Disabled while unpaired; the title names the action the click will take.
    list.append(action(m_receiver.paused() ? tr8("继续设备连接") : tr8("暂停设备连接"),
                       Command::togglePaused, m_receiver.isPaired()));
    list.append(
        action(m_receiver.clipboardRecordingEnabled() ? tr8("暂停即时接力") : tr8("开启即时接力"),
               Command::toggleRecording));
    list.append(separator);
    list.append(action(tr8("退出 Wrenmantle"), Command::quit));
    return list;
}

void ReceiverMenuPresenter::trigger(const Entry &entry)
{
    // A disabled entry does nothing even when trigger is called directly.
    if (!entry.enabled)
        return;
    switch (entry.command) {
    case Command::none:
        return;
    case Command::copyNewest:
        // Only an entry built with a clip copies; one without does nothing.
        if (entry.clip)
            m_receiver.copy(*entry.clip);
        return;
    case Command::openMain:
        m_actions.openMainWindow();
        return;
    case Command::sendClipboard:
        // The send starts before the main window opens.
        m_receiver.sendCurrentClipboard();
        m_actions.openMainWindow();
        return;
    case Command::showDeviceSend:
        // The flag is set on the receiver before the main window opens.
        m_receiver.setShowDeviceSend(true);
        m_actions.openMainWindow();
        return;
    case Command::togglePaused:
        m_receiver.togglePaused();
        return;
    case Command::toggleRecording:
        // Reads the current state and writes its inverse.
        m_receiver.setClipboardRecording(!m_receiver.clipboardRecordingEnabled());
        return;
    case Command::quit:
        m_actions.quit();
        return;
    }
}

void ReceiverMenuPresenter::showHistory()
{
    // The window is dismissed before the panel toggles; floatShelf keeps the same order.
    m_actions.dismiss();
    m_desktop.toggleHistoryPanel();
}

void ReceiverMenuPresenter::floatShelf()
{
    m_actions.dismiss();
    m_desktop.toggleShelfPanel();
}

DesktopToolsService::ShelfActions ReceiverMenuPresenter::shelfActions()
{
    DesktopToolsService::ShelfActions shelf;
    // These callbacks capture this, so the shelf must not call them after the presenter is gone.
    shelf.openApplication = [this] {
        m_actions.dismiss();
        m_actions.openMainWindow();
    };
    shelf.capture = [this] {
        m_actions.dismiss();
        m_desktop.perform(DesktopAction::regionCapture);
    };
    shelf.close = [this] { m_actions.dismiss(); };
    return shelf;
}

} // namespace wm

#include "moc_receivermenupresenter.cpp"
