#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace wm {

// One running application per user. The first process listens on a local socket in the
// user's private runtime folder; a later process hands its arguments (the URLs it was opened
// with, or "reopen") to the running one and exits. A send to the devices or a desktop action waits for the running
// one's answer: none, or the sentence of its failure. Both ends check that the process at the
// other end belongs to the same user.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Room for a text of the clip limit (8 MiB) in base64.
    static constexpr qint64 maximumMessageBytes = 16 * 1024 * 1024;
    static constexpr int peerTimeoutMs = 5000;

    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // "<private runtime folder>/instance"; empty when that folder cannot be made safe.
    static QString defaultSocketPath();

    // The first argument of a send to the devices (SendToDevicesRequest).
    static constexpr const char *sendToDevicesRequest = "send-to-devices";
    // The first argument of a desktop action, the action's command name second; answered as a
    // send is.
    static constexpr const char *actionRequest = "action";
    // What a launch forwards: its "wrenmantle:" links in order (as CommandLine reads them), or
    // "reopen" when it has none. A launch with --send-to-devices forwards its request instead
    // (SendToDevicesRequest::toArguments).
    static QStringList forwardedArguments(const QStringList &commandLine);

    // The running instance's answer to a send: none, or the failure's sentence.
    using Answer = std::function<void(const std::optional<QString> &failure)>;
    struct Reply {
        bool running = false;          // an instance took the request
        std::optional<QString> failure; // its answer
    };

    // Becomes the running instance. False when another instance answers on the socket or the
    // socket cannot be made. A socket left behind by a process that ended is replaced.
    bool listen();
    // After a failed listen(): another instance answered on the socket (rather than the socket
    // not being possible), so this process must not run as a second one.
    bool anotherInstanceAnswers() const { return m_anotherAnswers; }

    // Hands `arguments` to the instance listening on `socketPath` and waits until it has taken
    // them. False when none is running (nothing of this user answers within `timeoutMs`) or it
    // ended before taking them; once one answered, a busy one is waited for as long as it takes.
    static bool forward(const QString &socketPath, const QStringList &arguments,
                        int timeoutMs = peerTimeoutMs);
    // Hands a send to the running instance and waits, without a bound, until it answers (or
    // ends). Not running when none answers within `timeoutMs`.
    static Reply forwardAndWait(const QString &socketPath, const QStringList &arguments,
                                int timeoutMs = peerTimeoutMs);

Q_SIGNALS:
    void argumentsReceived(const QStringList &arguments);
    // A send to the devices; `answer` must be called once (later is fine).
    void sendRequested(const QStringList &arguments, const Answer &answer);
    // A desktop action by its command name; `answer` must be called once.
    void actionRequested(const QString &name, const Answer &answer);

private:
    void accept();
    void readFrom(QLocalSocket *socket);

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
    bool m_anotherAnswers = false;
};

} // namespace wm
