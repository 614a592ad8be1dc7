#pragma once

#include "platform/servicediscovery.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <memory>
#include <optional>

class QIODevice;
class QTcpSocket;
class QTimer;

namespace wm {

// Gathers one frame of the nearby proof (4-byte big-endian length 1…1,024, then the payload)
// from a socket, never reading a byte past it. A length out of range is refused before any
// payload byte is read.
class NearbyFrameReader {
public:
    enum class State { Reading, Complete, Refused };

    // Reads what has arrived, up to the end of the frame.
    State readFrom(QIODevice &device);
    State state() const { return m_state; }
    bool hasLength() const { return m_header.size() == 4; }
    const QByteArray &payload() const { return m_payload; }

private:
    QByteArray m_header;
    QByteArray m_payload;
    quint32 m_length = 0;
    State m_state = State::Reading;
};

namespace detail {
class NearbyProofWake : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void done();
};
} // namespace detail

// The verifier's side of one connection: connects, sends the challenge frame, reads the first
// frame that comes back. Exactly one outcome, decided by whichever comes first: the answer, a
// refused or cut-short frame, a connection failure, or the deadline. The connection is closed
// when the outcome is decided.
class NearbyProofExchange : public QObject {
    Q_OBJECT
public:
    NearbyProofExchange(ServiceEndpoint endpoint, std::chrono::milliseconds deadline);
    ~NearbyProofExchange() override;

    // The answer's payload, or none. Once per object.
    QCoro::Task<std::optional<QByteArray>> exchange(QByteArray request);

private:
    void readAnswer();
    void finish(std::optional<QByteArray> answer);

    ServiceEndpoint m_endpoint;
    std::chrono::milliseconds m_deadline;
    QByteArray m_request;
    QTcpSocket *m_socket = nullptr;
    QTimer *m_timer = nullptr;
    NearbyFrameReader m_reader;
    bool m_started = false;
    bool m_finished = false;
    std::optional<QByteArray> m_answer;
    std::shared_ptr<detail::NearbyProofWake> m_wake;
};

} // namespace wm
