#pragma once

#include "core/pairingconfiguration.h"
#include "platform/servicediscovery.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <exception>

class QTcpSocket;
class QTimer;

namespace wm {

// Thrown by LocalOperation::send() when the operation was cancelled or had already been used.
class LocalOperationCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "local operation cancelled"; }
};

namespace detail {
// Wakes a waiting LocalOperation::send() from the event loop.
class LocalOperationWake : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void done();
};
} // namespace detail

// Delivers one sealed packet to a peer's local listener and waits for its signed receipt: one
// TCP connection, one frame (see localframing.h), 33 bytes back. The outcome is decided exactly
// once, at the latest when the deadline passes.
class LocalOperation : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultDeadline{12'000};

    LocalOperation(ServiceEndpoint endpoint, PairingConfiguration configuration,
                   std::chrono::milliseconds deadline = defaultDeadline, QObject *parent = nullptr);
    ~LocalOperation() override;

    // Returns when a receipt with status 1 arrived for exactly this packet. Throws:
    // - AppError::invalid "内容超过传输限制。" for a packet over 16 MiB (nothing is sent),
    // - AppError::unavailable "本地接收超时。" when the deadline passes first,
    // - AppError::unavailable "设备尚未确认接收。" for a short, refused or forged receipt,
    // - AppError::unavailable with the system's reason when the connection fails,
    // - LocalOperationCancelled after cancel(), or when called a second time.
    QCoro::Task<> send(QByteArray packet);

    // Ends a running send with LocalOperationCancelled; before send() it makes send() fail.
    void cancel();

private:
    void writeFrame();
    void readReceipt();
    void connectionEnded();
    void finish(std::exception_ptr error);

    ServiceEndpoint m_endpoint;
    PairingConfiguration m_configuration;
    std::chrono::milliseconds m_deadline;
    QTcpSocket *m_socket = nullptr; // not a child: deleted later, never inside its own signals
    QTimer *m_timer = nullptr;
    QByteArray m_packet;
    QByteArray m_reply;
    bool m_started = false;
    bool m_finished = false;
    std::exception_ptr m_error;
    // Wakes the waiting send(). Shared with it and deleted later, because the caller may
    // delete this operation inside the wake-up.
    std::shared_ptr<detail::LocalOperationWake> m_wake;
};

} // namespace wm
