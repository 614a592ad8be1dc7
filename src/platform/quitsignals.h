#pragma once

#include <QObject>

class QSocketNotifier;

namespace wm::platform {

// Turns SIGTERM, SIGINT and SIGHUP into an orderly QCoreApplication::quit() so that the session
// ending or a service manager stopping us runs the same shutdown as the Quit command.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

Q_SIGNALS:
    void quitRequested(int signalNumber);

private:
    void onReadable();
    QSocketNotifier *m_notifier = nullptr;
};

}  // namespace wm::platform
