#pragma once

#include <QObject>

class QSocketNotifier;

namespace wm::platform {

// Turns SIGTERM, SIGINT and SIGHUP into an orderly QCoreApplication::quit() so that the session
// ending or a service manager stopping us runs the same shutdown as the Quit command.
//
// The signal is acted on promptly whatever the program is doing:
// - before the event loop first runs (start-up work, which nothing can interrupt in order), the
//   process ends at once with status 0; every file is written atomically, so nothing is left
//   half-written, and the next start removes the temporary files such an end leaves;
// - once the loop runs, the application quits in order, and should that shutdown not be over
//   within shutdownSeconds the process ends there with status 1.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    static constexpr unsigned shutdownSeconds = 10;

    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

Q_SIGNALS:
    void quitRequested(int signalNumber);

private:
    void onReadable();
    QSocketNotifier *m_notifier = nullptr;
};

}  // namespace wm::platform
