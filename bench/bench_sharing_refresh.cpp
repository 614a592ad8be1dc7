// A refresh of the sharing model against the fake service on 127.0.0.1: 1,000 friends and
// 3,000 messages in 30 pages, every manifest opened with a pinned key. The service answers
// bodies encoded before the timing, so its own JSON work is not counted. Beside it, in the same
// iteration, the floor: a bare parse of the same reply bodies with the parser the replies are
// read with (one parser kept for all of them), one X25519 agreement per friend,
// one HKDF per message and 3,000 raw AES-GCM opens of the same manifest boxes. Each refresh
// starts with no agreed secret kept, so it agrees with every friend again, as the floor does.
// The timed refresh is awaited in an event loop that sleeps only until the next event, as the
// application's does (the tests' polling wait naps a millisecond whenever nothing is queued,
// which added some 60 ms of idle time to each refresh).
// The counter "ratio" (refresh ÷ floor) is the figure to watch; the goal is at most 2. The
// refresh after the first pins nothing new, so "contacts.json" is not rewritten (counter
// "contact_writes" stays 0 after the warm-up).
#include "core/base64.h"
#include "core/crypto.h"
#include "core/jsoncoding.h"
#include "sharing/sharingcrypto.h"
#include "sharing/sharinglabels.h"
#include "sharing/sharingmodel.h"
#include "support/fakesharingservice.h"
#include "support/testhelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <simdjson.h>

using namespace wm;
using namespace wm::test;

namespace {

constexpr int friendCount = 1000;
constexpr int messageCount = 3000;
constexpr int pageCount = 30;

struct Fixture {
    QTemporaryDir dir;
    FakeSharingService service;
    SharingIdentity me = SharingIdentity::generate("me", "Me");
    QList<QByteArray> replies; // the bodies the refresh receives, for the floor
    QList<QByteArray> boxes;   // the sealed manifests
    QList<QByteArray> keys;    // their pair keys
    QList<QString> contexts;   // their contexts
    QList<QByteArray> peers;   // the friends' raw public keys
    QList<int> senders;        // by message, its sender's place in `peers`
    QList<QString> ids;        // by message, its id
    std::unique_ptr<SharingModel> model;

    Fixture()
    {
        me.registered = true;
        service.addUser(me.user, me.token);
        QList<SharingUser> friends;
        QList<QByteArray> friendKeys;
        for (int i = 0; i < friendCount; ++i) {
            const crypto::X25519KeyPair keys = crypto::x25519Generate();
            friends.append({QUuid::createUuid().toString(QUuid::WithoutBraces),
                            QStringLiteral("f%1").arg(i), QStringLiteral("F %1").arg(i),
                            base64::encode(keys.publicKey)});
            service.addUser(friends.last(), QStringLiteral("t%1").arg(i));
            peers.append(keys.publicKey);
        }
        service.setFriends(me.user.id, FriendList{friends, {}, {}});
        const QByteArray manifest =
            json::encode(ShareManifest{"photo.jpg", 1000, "public.jpeg"}.toJson());
        QHash<QString, MessageList> pages;
        QHash<QString, QByteArray> encodedPages;
        const int perPage = messageCount / pageCount;
        for (int page = 0; page < pageCount; ++page) {
            MessageList list;
            for (int i = 0; i < perPage; ++i) {
                const int senderAt = (page * perPage + i) % friendCount;
                const SharingUser &sender = friends.at(senderAt);
                SharingMessage message;
                message.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
                message.senderID = sender.id;
                message.recipientID = me.user.id;
                message.byteCount = 1000;
                message.chunkCount = 1;
                message.status = QStringLiteral("ready");
                const QByteArray key =
                    SharingCrypto::pairKey(me.privateKey.bytes(), sender.publicKey, message.id);
                const QString context = QLatin1String(SharingLabels::manifest) + message.id;
                const QByteArray box = SharingCrypto::seal(manifest, key, context);
                message.encryptedManifest = base64::encode(box);
                boxes.append(box);
                keys.append(key);
                contexts.append(context);
                senders.append(senderAt);
                ids.append(message.id);
                list.inbox.append(message);
            }
            const qint64 cursor = pageCount - page; // 30, 29, …, 1 for the pages that follow
            if (page + 1 < pageCount)
                list.nextInboxBefore = cursor;
            const QString target =
                page == 0
                    ? QStringLiteral("messages")
                    : QStringLiteral("messages?inboxBefore=%1&outboxBefore=1").arg(cursor + 1);
            pages.insert(target, list);
            replies.append(json::encode(list.toJson()));
            encodedPages.insert(target, replies.last());
        }
        service.setMessagePages(me.user.id, pages);
        replies.append(json::encode(me.user.toJson()));
        replies.append(json::encode(FriendList{friends, {}, {}}.toJson()));
        // The service is not what is measured: it answers with the bodies encoded here, once.
        service.route("GET", QStringLiteral("messages"), true,
                      [encodedPages](const FakeSharingService::Call &call) {
                          const QString target = QString::fromUtf8(call.request.target.mid(4));
                          return ScriptedAnswer::json(200, encodedPages.value(target));
                      });
        service.route("GET", QStringLiteral("me"), true,
                      [body = replies.at(replies.size() - 2)](const FakeSharingService::Call &) {
                          return ScriptedAnswer::json(200, body);
                      });
        service.route("GET", QStringLiteral("friends"), true,
                      [body = replies.last()](const FakeSharingService::Call &) {
                          return ScriptedAnswer::json(200, body);
                      });

        SharingModel::Collaborators c;
        SharingIdentity stored = me;
        c.loadIdentity = [stored] { return std::optional<SharingIdentity>(stored); };
        c.saveIdentity = [](const SharingIdentity &) {};
        c.removeIdentity = [] {};
        const QUrl origin = service.origin();
        c.makeAPI = [origin](const QString &token) {
            return SharingAPI(token, origin, SharingAPI::defaultTransport());
        };
        model = std::make_unique<SharingModel>(dir.filePath(QStringLiteral("Sharing")), c);
    }
};

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_RefreshBesideParseAndOpens(benchmark::State &state)
{
    Fixture f;
    waitForResult(f.model->refresh(), 600'000); // warm-up: pins every friend once
    const QString contacts = QDir(f.model->root()).filePath(QStringLiteral("contacts.json"));
    const QDateTime pinnedAt = QFileInfo(contacts).lastModified();
    double refresh = 0;
    double floor = 0;
    simdjson::dom::parser parser; // kept between bodies, as a reader that keeps one would
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const QByteArray &reply : f.replies)
            benchmark::DoNotOptimize(parser.parse(reply.constData(), size_t(reply.size())));
        QList<crypto::SecretBytes> secrets;
        for (const QByteArray &peer : f.peers)
            secrets.append(*crypto::x25519SharedSecret(f.me.privateKey.bytes(), peer));
        for (qsizetype i = 0; i < f.ids.size(); ++i)
            benchmark::DoNotOptimize(crypto::hkdfSha256(secrets.at(f.senders.at(i)).bytes(),
                                                        f.ids.at(i).toUtf8(),
                                                        QByteArray(SharingLabels::pairKey), 32));
        for (qsizetype i = 0; i < f.boxes.size(); ++i)
            benchmark::DoNotOptimize(crypto::aesGcmOpen(
                f.keys.at(i), *crypto::sealedBox(f.boxes.at(i)), f.contexts.at(i).toUtf8()));
        const double floorSeconds = seconds(std::chrono::steady_clock::now() - start);
        SharingCrypto::forgetPairSecrets();
        start = std::chrono::steady_clock::now();
        QCoro::waitFor(f.model->refresh());
        const double refreshSeconds = seconds(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(refreshSeconds);
        refresh += refreshSeconds;
        floor += floorSeconds;
    }
    if (f.model->inbox().size() != messageCount || f.model->manifests().size() != messageCount ||
        f.model->error())
        state.SkipWithError("the refresh did not list and open every message");
    state.counters["refresh_s"] = refresh / double(state.iterations());
    state.counters["floor_s"] = floor / double(state.iterations());
    state.counters["ratio"] = refresh / floor;
    state.counters["contact_writes"] = QFileInfo(contacts).lastModified() == pinnedAt ? 0 : 1;
}
BENCHMARK(BM_RefreshBesideParseAndOpens)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

} // namespace
