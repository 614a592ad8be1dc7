#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace wm {

// One running application per user. The first process listens on a local socket in the
// user's private runtime folder; a later process hands its arguments (the URLs it was opened
// with, or "reopen") to the running one and exits. Both ends check that the process at the
// other end belongs to the same user.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maximumMessageBytes = 1024 * 1024;
    static constexpr int peerTimeoutMs = 5000;

    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // "<private runtime folder>/instance"; empty when that folder cannot be made safe.
    static QString defaultSocketPath();

    // What a launch started with --send-to-devices forwards (its files and text are not read
    // until sending to devices from the command line is built).
    static constexpr const char *sendToDevicesRequest = "send-to-devices";
    // What a launch forwards: "send-to-devices" for --send-to-devices, otherwise its URL
    // arguments in order, or "reopen" when it has none.
    static QStringList forwardedArguments(const QStringList &commandLine);

    // Becomes the running instance. False when another instance answers on the socket or the
    // socket cannot be made. A socket left behind by a process that ended is replaced.
    bool listen();

    // Hands `arguments` to the instance listening on `socketPath` and waits until it has taken
    // them. False when none is running (or it does not answer, or belongs to someone else).
    static bool forward(const QString &socketPath, const QStringList &arguments,
                        int timeoutMs = peerTimeoutMs);

Q_SIGNALS:
    void argumentsReceived(const QStringList &arguments);

private:
    void accept();
    void readFrom(QLocalSocket *socket);

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
};

} // namespace wm
