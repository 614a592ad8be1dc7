// The nearby proof on 127.0.0.1: the verifier against the real prover, and the prover against
// raw sockets that send well-formed, broken, slow or no frames.
#include "core/base64.h"
#include "core/crypto.h"
#include "core/jsoncoding.h"
#include "sharing/nearbysharingproof.h"
#include "transport/transporttesthelpers.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;
using namespace std::chrono_literals;

namespace {

ServiceEndpoint at(quint16 port)
{
    return {QStringLiteral("x"), QStringLiteral("_wmpeople._tcp"), QStringLiteral("local"),
            QStringLiteral("127.0.0.1"), port};
}

QByteArray lengthBytes(quint32 length)
{
    // qToBigEndian writes the length most significant byte first: 1025 (0x401) becomes 00 00 04
    // 01.
    char header[4];
    qToBigEndian(length, header);
    return QByteArray(header, 4);
}

// A raw client: connects, sends its pieces one by one (each after the previous one left), then
// collects everything until the prover closes.
struct RawClient {
    QTcpSocket socket;
    // Collects every byte the prover sent over the whole connection, across as many readyRead
    // signals as it took.
    QByteArray received;
    // Set only by the disconnected signal, so it turns true when either side has ended the
    // connection.
    bool closed = false;

    explicit RawClient(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        // The connect is asynchronous; connected() drives the event loop until the state is
        // reached.
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    bool connected()
    {
        return spinUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        // Waiting until nothing is left to write sends each piece only after the one before it has
        // left. The byte-at-a-time case depends on this.
        spinUntil([this] { return socket.bytesToWrite() == 0; });
    }
    bool waitClosed() { return spinUntil([this] { return closed; }); }
};

class NearbyProofTest : public ::testing::Test {
protected:
    // A new identity is generated for each test, so no test shares keys with another.
    SharingIdentity prover = SharingIdentity::generate(QStringLiteral("ann"), QStringLiteral("Ann"));

    // A challenge from a fresh verifier key, and the answer a prover of `prover` must give.
    struct Challenge {
        QJsonObject json;
        QByteArray expected;
    };
    Challenge challenge(const QString &nonce) const
    {
        // A new verifier key pair for each call, so two challenges never share a proof key.
        const crypto::X25519KeyPair keys = crypto::x25519Generate();
        // Derived from the verifier's side (its private key and the prover's public key), which is
        // the opposite side from the one the listener uses. A matching answer shows that both
        // sides agree.
        const QByteArray key =
            NearbySharingProof::proofKey(keys.privateKey.bytes(), prover.user.publicKey, nonce);
        return {{{QStringLiteral("nonce"), nonce},
                 {QStringLiteral("publicKey"), base64::encode(keys.publicKey)}},
                crypto::hmacSha256(key, NearbySharingProof::proofMessage(prover.user.id, nonce))};
    }
};

QString lowerNonce()
{
    // A UUID without braces, lower-cased: 36 characters. The tests also use an upper-cased copy
    // and a 35-character prefix.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

} // namespace

TEST_F(NearbyProofTest, OnlyTheRightUserAndKeyProve)
{
    NearbyProofListener listener(prover);
    listener.listen();
    // One listener serves all three verifications. Only the first asks for the identity the
    // listener holds.
    EXPECT_TRUE(run(NearbySharingProof::verify(at(listener.port()), prover.user)));

    SharingUser otherID = prover.user;
    otherID.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The proof message contains the user id, so the prover's answer cannot match a different id.
    EXPECT_FALSE(run(NearbySharingProof::verify(at(listener.port()), otherID)));

    SharingUser otherKey = prover.user;
    otherKey.publicKey = base64::encode(crypto::x25519Generate().publicKey);
    // The verifier derives its key from the expected public key, so a different key gives a
    // different HMAC.
    EXPECT_FALSE(run(NearbySharingProof::verify(at(listener.port()), otherKey)));
}

TEST_F(NearbyProofTest, MalformedCandidateKeyIsFalseWithoutConnection)
{
    // Counts incoming connections to show that a bad candidate key is rejected before verify tries
    // to connect.
    QTcpServer counter;
    ASSERT_TRUE(counter.listen(QHostAddress::LocalHost));
    int accepted = 0;
    QObject::connect(&counter, &QTcpServer::newConnection, [&] { ++accepted; });
    // X25519 public keys are 32 bytes, so 31 and 33 are each one byte off. The third value cannot
    // be decoded at all.
    for (const QString &key : {base64::encode(QByteArray(31, 'k')),
                               base64::encode(QByteArray(33, 'k')), QStringLiteral("not base64")}) {
        SharingUser user = prover.user;
        user.publicKey = key;
        EXPECT_FALSE(run(NearbySharingProof::verify(at(counter.serverPort()), user)));
    }
    // A connection made would have been announced by now: the verifier saw its own outcome
    // only after the event loop ran.
    QCoreApplication::processEvents();
    EXPECT_EQ(accepted, 0);
}

TEST_F(NearbyProofTest, SilentProverIsFalseAtTheDeadline)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    int accepted = 0;
    bool verifierClosed = false;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        ++accepted;
        // The accepted socket never reads or writes, so the only outcome left to the verifier is
        // its timeout.
        QTcpSocket *socket = silent.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::disconnected, [&] { verifierClosed = true; });
    });
    QElapsedTimer clock;
    clock.start();
    // The third argument is the verifier's deadline. Checking the elapsed time below shows that it
    // waited the full 300 ms instead of failing early.
    EXPECT_FALSE(run(NearbySharingProof::verify(at(silent.serverPort()), prover.user, 300ms)));
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_EQ(accepted, 1);
    // The verifier closed its connection when it gave up.
    EXPECT_TRUE(spinUntil([&] { return verifierClosed; }));
}

TEST_F(NearbyProofTest, ProverAnswersOnlyWellFormedFrames)
{
    NearbyProofListener listener(prover);
    listener.listen();

    const QString nonce = lowerNonce();
    const Challenge good = challenge(nonce);
    const QByteArray goodJson = json::encode(good.json);

    // A challenge with the nonce in upper case has its own expected answer, because the nonce is
    // used exactly as written.
    const Challenge upper = challenge(nonce.toUpper());
    QJsonObject padded = good.json;
    padded.insert(QStringLiteral("extra"), QString());
    // Measured with an empty "extra" member first, so the padding brings the encoding to exactly
    // 1024 bytes. For example, 150 bytes gives 874 'x' characters, which need no escaping. 1024 is
    // accepted and 1025 is refused below.
    const qsizetype padding = 1024 - json::encode(padded).size();
    padded.insert(QStringLiteral("extra"), QString(padding, u'x'));
    ASSERT_EQ(json::encode(padded).size(), 1024);
    QJsonObject noKey = good.json;
    noKey.remove(QStringLiteral("publicKey"));
    QJsonObject shortKey = good.json;
    shortKey.insert(QStringLiteral("publicKey"), base64::encode(QByteArray(31, 'k')));
    QJsonObject longKey = good.json;
    longKey.insert(QStringLiteral("publicKey"), base64::encode(QByteArray(33, 'k')));
    QJsonObject notBase64 = good.json;
    const QString key = good.json.value(QStringLiteral("publicKey")).toString();
    // Replacing the first character with '?' keeps the length but makes the text invalid Base64.
    notBase64.insert(QStringLiteral("publicKey"), QString(QStringLiteral("?") + key.mid(1)));

    QList<QByteArray> byteByByte;
    // One piece for each byte of the whole frame, header included, so the prover must put the
    // frame together from 4 + n separate arrivals.
    for (const char byte : NearbySharingProof::framed(goodJson))
        byteByByte.append(QByteArray(1, byte));

    const struct {
        const char *what;
        QList<QByteArray> pieces;
        std::optional<QByteArray> answer;
        bool closeAfter = false; // the client closes its side after the pieces
    } cases[] = {
        {"one frame", {NearbySharingProof::framed(goodJson)}, good.expected},
        {"a byte at a time", byteByByte, good.expected},
        {"extra members, 1,024 bytes", {NearbySharingProof::framed(json::encode(padded))},
         good.expected},
        {"upper-case nonce", {NearbySharingProof::framed(json::encode(upper.json))},
         upper.expected},
        {"bytes after the frame", {NearbySharingProof::framed(goodJson) + "trailing"},
         good.expected},
        {"length 0", {lengthBytes(0) + goodJson}, std::nullopt},
        {"length 1,025", {lengthBytes(1025) + goodJson}, std::nullopt},
        {"payload cut short", {lengthBytes(goodJson.size() + 1) + goodJson}, std::nullopt, true},
        {"not JSON", {NearbySharingProof::framed("nonce")}, std::nullopt},
        {"no publicKey", {NearbySharingProof::framed(json::encode(noKey))}, std::nullopt},
        {"key of 31 bytes", {NearbySharingProof::framed(json::encode(shortKey))}, std::nullopt},
        {"key of 33 bytes", {NearbySharingProof::framed(json::encode(longKey))}, std::nullopt},
        {"key not Base64", {NearbySharingProof::framed(json::encode(notBase64))}, std::nullopt},
    };
    // Each case uses a fresh connection, and each case waits until the connection closes, so a
    // prover that answered and left the socket open would fail the case.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        RawClient client(listener.port());
        ASSERT_TRUE(client.connected());
        for (const QByteArray &piece : row.pieces)
            client.send(piece);
        // With the payload one byte short, the prover is still waiting. Closing the client's own
        // side ends the wait, and that same disconnect also satisfies waitClosed.
        if (row.closeAfter)
            client.socket.disconnectFromHost();
        ASSERT_TRUE(client.waitClosed());
        if (row.answer)
            EXPECT_EQ(client.received, NearbySharingProof::framed(*row.answer));
        else
            EXPECT_TRUE(client.received.isEmpty());
    }
}

TEST_F(NearbyProofTest, SilentClientIsClosedAtTheProversDeadline)
{
    NearbyProofLimits limits;
    limits.proverDeadline = 400ms;
    // The first-bytes deadline is set far away, so only the overall prover deadline can close this
    // connection.
    limits.firstBytesDeadline = 60s;
    NearbyProofListener listener(prover, limits);
    listener.listen();

    QElapsedTimer clock;
    clock.start();
    RawClient silent(listener.port());
    ASSERT_TRUE(silent.connected());
    // Only the length arrives; the connection still ends at the prover's deadline.
    silent.send(lengthBytes(100));
    ASSERT_TRUE(silent.waitClosed());
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_TRUE(silent.received.isEmpty());

    limits.proverDeadline = 60s;
    // Reversed: only the first-bytes deadline is short, and this client sends nothing at all.
    limits.firstBytesDeadline = 300ms;
    NearbyProofListener quick(prover, limits);
    quick.listen();
    clock.restart();
    RawClient nothing(quick.port());
    ASSERT_TRUE(nothing.waitClosed());
    // The timer starts before the connect, so this bounds the close from below only.
    EXPECT_GE(clock.elapsed(), 300);
}

TEST_F(NearbyProofTest, IdleConnectionsDoNotLockVerifiersOut)
{
    NearbyProofLimits limits;
    limits.proverDeadline = 120s; // only the pool makes room here
    // Also set far away, so neither timer can close a connection while the test runs.
    limits.firstBytesDeadline = 120s;
    NearbyProofListener listener(prover, limits);
    listener.listen();

    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 32; ++i) {
        idle.push_back(std::make_unique<RawClient>(listener.port()));
        ASSERT_TRUE(idle.back()->connected());
    }
    // Four from one address stay; the older ones made room for the newer.
    const auto closedCount = [&] {
        return std::count_if(idle.begin(), idle.end(), [](const auto &c) { return c->closed; });
    };
    // 32 connected minus the 4 kept for the address gives 28 closed.
    ASSERT_TRUE(spinUntil([&] { return closedCount() == 28; })) << closedCount();
    EXPECT_EQ(listener.openConnections(), 4);
    // The four kept are the newest, indexes 28 to 31.
    for (int i = 28; i < 32; ++i)
        EXPECT_FALSE(idle[i]->closed) << i;

    // Verification still succeeds while four idle connections are held: the verifier's connection
    // takes the place of an older one.
    EXPECT_TRUE(run(NearbySharingProof::verify(at(listener.port()), prover.user)));
    EXPECT_TRUE(run(NearbySharingProof::verify(at(listener.port()), prover.user)));
    // Even after the two verifications, no more than four connections remain open.
    EXPECT_LE(listener.openConnections(), 4);
}

TEST_F(NearbyProofTest, ProofKeyRefusesBadInput)
{
    const crypto::X25519KeyPair keys = crypto::x25519Generate();
    const QString key = base64::encode(keys.publicKey);
    const QString nonce = lowerNonce();
    // Four inputs, each wrong in one way: a nonce that is not a UUID, a nonce one character short
    // of 36, a key of 31 bytes, and a key text of 43 characters. Base64 of 32 bytes is 44
    // characters, so the last one loses its final padding character.
    for (const auto &[publicKey, nonceText] :
         {std::pair{key, QStringLiteral("not-a-uuid")}, std::pair{key, nonce.left(35)},
          std::pair{base64::encode(QByteArray(31, 'k')), nonce},
          std::pair{key.left(43), nonce}}) {
        try {
            NearbySharingProof::proofKey(prover.privateKey.bytes(), publicKey, nonceText);
            // Reached only if proofKey returned instead of throwing.
            ADD_FAILURE() << publicKey.toStdString() << ' ' << nonceText.toStdString();
        } catch (const AppError &error) {
            EXPECT_TRUE(error.isInvalid());
            // The same invalid-input error and message for every bad input.
            EXPECT_EQ(error.message(), QStringLiteral("无效的附近身份。"));
        }
    }
    // The salt is the nonce as written: another letter case is another key.
    EXPECT_NE(NearbySharingProof::proofKey(prover.privateKey.bytes(), key, nonce),
              NearbySharingProof::proofKey(prover.privateKey.bytes(), key, nonce.toUpper()));
}
