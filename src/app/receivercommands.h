#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace wm {

class DesktopToolsService;
class ShellReceiver;

// The application's commands as the menu bar of the main window offers them, with their
// keyboard shortcuts (Ctrl where the other platform has Command). Rebuilt whenever the receiver
// changes so the pause entry follows the connection and the pairing.
class ReceiverCommands : public QObject {
    Q_OBJECT
public:
    // Where an entry goes: the file menu, the quick-actions menu, or the application menu.
    enum class Placement { fileMenu, quickActions, applicationMenu };

    struct Entry {
        Placement placement;
        QString title;
        bool enabled = true;
        QKeySequence shortcut;
        std::function<void()> action;
        bool separatorBefore = false;
    };

    ReceiverCommands(ShellReceiver &receiver, DesktopToolsService &desktop,
                     std::function<void()> openMainWindow, std::function<void()> quit,
                     QObject *parent = nullptr);

    QList<Entry> entries() const;
    // The menu titles: the application menu, the file menu, the quick-actions menu.
    static QString menuTitle(Placement placement);

Q_SIGNALS:
    void changed();

private:
    ShellReceiver &m_receiver;
    DesktopToolsService &m_desktop;
    std::function<void()> m_openMainWindow;
    std::function<void()> m_quit;
};

} // namespace wm
