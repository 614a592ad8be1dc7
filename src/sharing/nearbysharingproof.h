#pragma once

#include "platform/servicediscovery.h"
#include "sharing/sharingidentity.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <optional>

class QTcpServer;

namespace wm {

// Time limits and the connection pool of the nearby proof. The defaults are the ones in use;
// tests shorten them.
struct NearbyProofLimits {
    // A prover connection is closed this long after it was accepted, answered or not.
    std::chrono::milliseconds proverDeadline{5'000};
    // ... and this long after it was accepted when its 4 length bytes have not all arrived.
    std::chrono::milliseconds firstBytesDeadline{2'000};
    // A verifier gives up this long after it started.
    std::chrono::milliseconds verifierDeadline{4'000};
    int maximumConnections = 8;
    int maximumConnectionsPerAddress = 4;
};

// The challenge and answer by which a device on the local network proves that it holds the
// private key of the sharing user it advertises. One TCP connection carries two frames (4-byte
// big-endian length 1…1,024, then the payload):
//   verifier → prover: {"nonce": lower-case UUID text, "publicKey": Base64 of a fresh X25519 key}
//   prover → verifier: HMAC-SHA256(proof key, prefix + user id + "/" + nonce), 32 bytes
// The proof key is HKDF-SHA256 of the X25519 secret of the prover's identity key and the
// verifier's fresh key, salt = the nonce text as sent, info = the proof label. docs/sharing.md
// describes the exchange with a worked example.
namespace NearbySharingProof {

// HKDF info of the proof key (20 bytes) and the first bytes of the proven message (7 bytes).
inline constexpr char proofLabel[] = "wrenmantle-nearby-v1";
inline constexpr char proofPrefix[] = "nearby/";
static_assert(sizeof(proofLabel) - 1 == 20);
static_assert(sizeof(proofPrefix) - 1 == 7);

inline constexpr quint32 maximumFrameLength = 1024;

// Throws AppError::invalid "无效的附近身份。" for a nonce that is not UUID text, a public key
// that is not strict Base64 of 32 bytes, or keys that do not agree.
QByteArray proofKey(const QByteArray &privateKey, const QString &publicKey, const QString &nonce);
// prefix + user id + "/" + nonce, UTF-8.
QByteArray proofMessage(const QString &userID, const QString &nonce);
// The answer a prover with this identity gives to a challenge payload; none when the payload
// is not a challenge or its key is unusable.
std::optional<QByteArray> answer(const SharingIdentity &identity, const QByteArray &challenge);
QByteArray framed(const QByteArray &payload);

// True only when the device at `endpoint` proved, within `deadline`, that it holds the private
// key of `user.publicKey` for `user.id`. Never throws. A user whose key is malformed is false
// without any connection.
QCoro::Task<bool> verify(ServiceEndpoint endpoint, SharingUser user,
                         std::chrono::milliseconds deadline = NearbyProofLimits{}.verifierDeadline);

} // namespace NearbySharingProof

class NearbyProverConnection;

// The prover: listens on all interfaces on a port the system chooses and answers one challenge
// per connection for the identity it was given. Anyone on the network can connect, so the pool
// follows the local-network listener's rule: at most `maximumConnections` open and at most
// `maximumConnectionsPerAddress` from one address; a newcomer over either limit takes the place
// of the oldest connection (of that address, or of all) that has not yet sent its whole
// challenge, and is closed itself only when none has. Idle strangers therefore never lock a
// verifier out.
class NearbyProofListener : public QObject {
    Q_OBJECT
public:
    NearbyProofListener(SharingIdentity identity, NearbyProofLimits limits = {},
                        QObject *parent = nullptr);
    ~NearbyProofListener() override;

    // Throws AppError::unavailable with the system's reason when it cannot listen.
    void listen();
    quint16 port() const;
    // Connections accepted and not yet closed.
    int openConnections() const;

private:
    void accept();
    bool makeRoom(const QHostAddress &peer);
    bool closeOldestWaiting(const QHostAddress *peer);

    SharingIdentity m_identity;
    NearbyProofLimits m_limits;
    QTcpServer *m_server;
    QList<QPointer<NearbyProverConnection>> m_connections; // oldest first
};

} // namespace wm
