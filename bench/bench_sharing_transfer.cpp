// 256 MiB sent by model A to model B and downloaded by B, through the fake sharing service on
// 127.0.0.1 (in this process, so its HTTP parsing and storing are inside the figures). Beside
// each direction, in the same iteration, its limit: the same 64 chunks through AES-256-GCM
// (sealing, or opening), SHA-256, one copy through a loopback TCP socket and one write with
// fdatasync per 4 MiB. The counters "send_ratio" and "download_ratio" (model ÷ limit) are the
// figures to watch; the goal is at most 1.5 each.
#include "core/crypto.h"
#include "sharing/sharingcrypto.h"
#include "sharing/sharingidentitystore.h"
#include "sharing/sharingmodel.h"
#include "support/fakesecretstore.h"
#include "support/fakesharingservice.h"
#include "support/testhelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace wm;
using namespace wm::test;

namespace {

// 256 MiB is 64 whole chunks of 4 MiB. Every loop below runs fileBytes / chunk times with integer
// division, so a size that is not a multiple of chunk would drop the tail, and the saved-size
// check after the download would then fail.
constexpr qint64 fileBytes = 256LL * 1024 * 1024;
constexpr qint64 chunk = SharingCrypto::chunkSize;

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// `store` is built from `secrets`, so `secrets` has to stay declared first for members to
// initialise in that order. Each side gets its own secret store and identity store.
struct Side {
    FakeSecretStore secrets;
    SharingIdentityStore store{secrets};
    std::unique_ptr<SharingModel> model;
};

// A connected pair of TCP sockets on 127.0.0.1.
struct Loopback {
    int sender = -1;
    int receiver = -1;

    // The zeroed address leaves the port at 0, so bind takes any free port and getsockname reads
    // it back for connect. With a backlog of 1, connect can finish before accept, so one thread is
    // enough to build the pair.
    Loopback()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname needs the buffer size in `length` on entry.
        socklen_t length = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        sender = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(sender, reinterpret_cast<sockaddr *>(&address), sizeof address);
        // Only one connection is needed, so the listener is closed once it is accepted.
        receiver = ::accept(listener, nullptr, nullptr);
        ::close(listener);
    }
    ~Loopback()
    {
        ::close(sender);
        ::close(receiver);
    }

    // The bytes as they arrive at the other end.
    QByteArray copy(const QByteArray &bytes) const
    {
        // A 4 MiB send would block once the socket buffer fills, so the sender runs on its own
        // thread while this thread drains the other end. MSG_NOSIGNAL turns a closed peer into an
        // error return instead of SIGPIPE.
        std::thread writer([&] {
            qint64 sent = 0;
            while (sent < bytes.size()) {
                const ssize_t n = ::send(sender, bytes.constData() + sent,
                                         size_t(bytes.size() - sent), MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                sent += n;
            }
        });
        // The receive buffer is sized to the sent bytes, and the loop reads until they have all
        // arrived or recv ends.
        QByteArray received(bytes.size(), Qt::Uninitialized);
        qint64 got = 0;
        while (got < received.size()) {
            const ssize_t n = ::recv(receiver, received.data() + got, size_t(received.size() - got), 0);
            if (n <= 0)
                break;
            got += n;
        }
        // The writer captures `bytes` and `this` by reference, so it has to be joined before they
        // go out of scope.
        writer.join();
        return received;
    }
};

// With append the chunks build up one file, as the download floor does. Without it, each chunk
// replaces the last, as the send floor does. fdatasync flushes the data before close.
void writeAndSync(const QString &path, const QByteArray &bytes, bool append)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0600);
    benchmark::DoNotOptimize(::write(fd, bytes.constData(), size_t(bytes.size())));
    ::fdatasync(fd);
    ::close(fd);
}

// Members initialise in declaration order: `source` uses `dir`, and the constructor body, which
// uses `service`, `a` and `b`, runs after all of them.
struct Fixture {
    QTemporaryDir dir;
    FakeSharingService service;
    Side a, b;
    QString source = dir.filePath(QStringLiteral("big.bin"));
    QByteArray key = crypto::randomBytes(32);
    Loopback loopback;

    // The profiles are read only after prepareIdentity. Each model is made the other's friend on
    // the service and refreshed, so A can send to B and B can list the message. The source file is
    // written last.
    Fixture()
    {
        open(a, QStringLiteral("A"));
        open(b, QStringLiteral("B"));
        waitForResult(a.model->prepareIdentity(), 600'000);
        waitForResult(b.model->prepareIdentity(), 600'000);
        service.setFriends(a.model->profile()->id, FriendList{{*b.model->profile()}, {}, {}});
        service.setFriends(b.model->profile()->id, FriendList{{*a.model->profile()}, {}, {}});
        waitForResult(a.model->refresh(), 600'000);
        waitForResult(b.model->refresh(), 600'000);
        // The file is closed when `file` leaves scope at the end of the constructor, so all 64
        // random chunks are on disk before any run.
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        for (qint64 i = 0; i < fileBytes / chunk; ++i)
            file.write(crypto::randomBytes(chunk));
    }

    // The collaborators capture `side` by reference. This holds because the model is owned by that
    // same Side and never outlives it. makeAPI captures the origin by value.
    void open(Side &side, const QString &name)
    {
        SharingModel::Collaborators c;
        c.loadIdentity = [&side] { return side.store.load(); };
        c.saveIdentity = [&side](const SharingIdentity &identity) { side.store.save(identity); };
        c.removeIdentity = [&side] { side.store.remove(); };
        const QUrl origin = service.origin();
        c.makeAPI = [origin](const QString &token) {
            return SharingAPI(token, origin, SharingAPI::defaultTransport());
        };
        side.model = std::make_unique<SharingModel>(dir.filePath(name + "/Sharing"), c);
    }

    // The send's limit: read, seal, hash, one socket copy, write + fdatasync, per chunk.
    double sendFloor()
    {
        const auto start = std::chrono::steady_clock::now();
        QFile in(source);
        in.open(QIODevice::ReadOnly);
        const QString out = dir.filePath(QStringLiteral("floor-chunk"));
        for (qint64 i = 0; i < fileBytes / chunk; ++i) {
            const QByteArray sealed = SharingCrypto::seal(in.read(chunk), key, QStringLiteral("c"));
            benchmark::DoNotOptimize(SharingCrypto::sha256Hex(sealed));
            writeAndSync(out, loopback.copy(sealed), false);
        }
        return seconds(std::chrono::steady_clock::now() - start);
    }

    // The download's limit: one socket copy, hash, open, append + fdatasync, per chunk.
    double downloadFloor(const QList<QByteArray> &boxes)
    {
        // The file is removed before the clock starts, so the appends begin from an empty file and
        // the removal is not timed.
        const QString out = dir.filePath(QStringLiteral("floor-file"));
        QFile::remove(out);
        const auto start = std::chrono::steady_clock::now();
        for (const QByteArray &box : boxes) {
            const QByteArray received = loopback.copy(box);
            benchmark::DoNotOptimize(SharingCrypto::sha256Hex(received));
            // The copy that came through the socket is the one opened and appended, not the box
            // that was sent.
            writeAndSync(out, SharingCrypto::open(received, key, QStringLiteral("c")), true);
        }
        return seconds(std::chrono::steady_clock::now() - start);
    }
};

// Each iteration runs the send floor, then the timed send, then B's untimed refresh, then the
// download floor and the timed download, then untimed cleanup. Only send plus download becomes the
// iteration time; the floors appear only as counters.
void BM_SendAndDownloadBesideTheirLimits(benchmark::State &state)
{
    Fixture f;
    // These boxes are sealed once before the runs, so the download floor starts from ciphertext
    // and includes no sealing.
    QList<QByteArray> floorBoxes;
    {
        QFile in(f.source);
        in.open(QIODevice::ReadOnly);
        for (qint64 i = 0; i < fileBytes / chunk; ++i)
            floorBoxes.append(SharingCrypto::seal(in.read(chunk), f.key, QStringLiteral("c")));
    }
    // The ratios divide sums over the same iterations, so the iteration count cancels out.
    double send = 0, sendLimit = 0, download = 0, downloadLimit = 0;
    for (auto _ : state) {
        sendLimit += f.sendFloor();
        auto start = std::chrono::steady_clock::now();
        waitForResult(f.a.model->send(f.source, *f.b.model->profile()), 600'000);
        const double sendSeconds = seconds(std::chrono::steady_clock::now() - start);
        send += sendSeconds;
        // An error ends the benchmark before any counter is set.
        if (f.a.model->error()) {
            state.SkipWithError(f.a.model->error()->toStdString().c_str());
            return;
        }
        f.service.clearRequests();

        waitForResult(f.b.model->refresh(), 600'000);
        // Exactly one message is expected, which holds because each iteration deletes the message
        // it sent.
        if (f.b.model->inbox().size() != 1) {
            state.SkipWithError("B did not list the message");
            return;
        }
        const SharingMessage message = f.b.model->inbox().first();
        downloadLimit += f.downloadFloor(floorBoxes);
        start = std::chrono::steady_clock::now();
        const auto saved = waitForResult(f.b.model->download(message), 600'000);
        const double downloadSeconds = seconds(std::chrono::steady_clock::now() - start);
        download += downloadSeconds;
        // `saved` is empty if the download failed. Otherwise the file it names must be the full
        // 256 MiB.
        if (!saved || QFileInfo(*saved).size() != fileBytes) {
            state.SkipWithError("B did not save the file");
            return;
        }
        state.SetIterationTime(sendSeconds + downloadSeconds);

        // Untimed: the next iteration starts without the message and the saved copy.
        f.b.model->removeDownload(f.b.model->savedFiles().first());
        waitForResult(f.b.model->deleteMessage(message), 600'000);
        f.service.clearRequests();
    }
    const double n = double(state.iterations());
    state.counters["send_s"] = send / n;
    state.counters["send_limit_s"] = sendLimit / n;
    state.counters["send_ratio"] = send / sendLimit;
    state.counters["download_s"] = download / n;
    state.counters["download_limit_s"] = downloadLimit / n;
    state.counters["download_ratio"] = download / downloadLimit;
}
BENCHMARK(BM_SendAndDownloadBesideTheirLimits)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace
