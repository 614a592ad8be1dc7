#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

namespace wm {

class MenuBarExtra;
class ReceiverMenuPresenter;
class SharedInstances;
class SingleInstance;
class WrenmantleAppDelegate;

// The running application: the shared objects, the delegate, the tray with its window, and
// the wiring of the application's own events (activation, quitting, arguments of later
// launches) to the delegate.
class WrenmantleApp : public QObject {
    Q_OBJECT
public:
    // `instance` is listening already (or could not); `launchArguments` are this launch's own
    // (URLs, or "reopen").
    WrenmantleApp(SingleInstance &instance, QStringList launchArguments,
                     QObject *parent = nullptr);
    ~WrenmantleApp() override;

    WrenmantleAppDelegate &delegate() const { return *m_delegate; }

private:
    std::unique_ptr<SharedInstances> m_shared;
    std::unique_ptr<WrenmantleAppDelegate> m_delegate;
    std::unique_ptr<ReceiverMenuPresenter> m_menuPresenter;
    std::unique_ptr<MenuBarExtra> m_menuBarExtra;
};

} // namespace wm
