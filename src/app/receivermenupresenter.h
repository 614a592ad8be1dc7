#pragma once

#include "app/appneighbours.h"
#include "core/receivedclip.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace wm {

class ShellReceiver;

// The menu-bar window's rules: the tray icon's symbol, the bottom bar's actions and the entries
// of the quick menu. Every action of the window itself closes the window first.
class ReceiverMenuPresenter : public QObject {
    Q_OBJECT
public:
    enum class Command {
        none,
        copyNewest,
        openMain,
        sendClipboard,
        showDeviceSend,
        togglePaused,
        toggleRecording,
        quit
    };

    struct Entry {
        enum class Kind { text, action, separator };
        Kind kind = Kind::text;
        QString title;
        bool enabled = true;
        Command command = Command::none;
        std::optional<ReceivedClip> clip; // the newest entry when the menu was built
    };

    struct Actions {
        std::function<void()> openMainWindow;
        std::function<void()> dismiss; // closes the menu-bar window
        std::function<void()> quit;
    };

    ReceiverMenuPresenter(ShellReceiver &receiver, DesktopToolsService &desktop, Actions actions,
                          QObject *parent = nullptr);

    // "pause.circle" while paused, otherwise "square.on.square".
    QString iconSymbol() const;
    // The quick menu as it reads now.
    QList<Entry> entries() const;
    void trigger(const Entry &entry);

    // The bottom bar and the quick shelf's own actions.
    void showHistory();
    void floatShelf();
    DesktopToolsService::ShelfActions shelfActions();

Q_SIGNALS:
    // The receiver changed: the icon and the menu titles may read differently now.
    void changed();

private:
    ShellReceiver &m_receiver;
    DesktopToolsService &m_desktop;
    Actions m_actions;
};

} // namespace wm
