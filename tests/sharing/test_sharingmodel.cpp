// The sharing model over temporary folders, an in-memory Secret Service with scripted failures
// and the fake sharing service on 127.0.0.1.
#include "core/apperror.h"
#include "core/base64.h"
#include "core/crypto.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "platform/httpclient.h"
#include "sharing/sharingcrypto.h"
#include "sharing/sharingidentitystore.h"
#include "sharing/sharinglabels.h"
#include "sharing/sharingmessagepages.h"
#include "sharing/sharingmodel.h"
#include "support/fakesecretstore.h"
#include "support/fakesharingservice.h"
#include "support/sharingmodeltestaccess.h"
#include "transport/transporttesthelpers.h"

#include <QCoroSignal>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

[[maybe_unused]] ::testing::Environment *const chineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

const QString refreshed = QStringLiteral("单文件最多 1 GB · 云端保留 7 天");

class SharingModelTest : public ::testing::Test {
protected:
    std::unique_ptr<QTemporaryDir> dir = makeTempDir();
    QString root = dir->filePath(QStringLiteral("Sharing"));
    FakeSecretStore secrets;
    SharingIdentityStore store{secrets};
    FakeSharingService service;
    QStringList events; // "save" and "<METHOD> <path>" in the order they happened
    // Reads on a worker that wait until released (the pool is declared last: it ends first).
    WaitingSecretStore waiting;
    std::shared_ptr<SharingIdentityStore> waitingStore =
        std::make_shared<SharingIdentityStore>(waiting);
    QThreadPool readers;

    void SetUp() override
    {
        service.setObserver([this](const RecordedRequest &request) {
            events.append(QString::fromUtf8(request.method) + u' ' + request.path());
        });
    }

    // With `readers` the identity is read on that pool, from `identities` when given. Their
    // reader holds them by a shared pointer, as the program's does: a copy of it destroyed
    // twice on the way to the worker and back breaks the count.
    std::unique_ptr<SharingModel> makeModel(
        QThreadPool *readers = nullptr,
        const std::shared_ptr<SharingIdentityStore> &identities = nullptr)
    {
        SharingIdentityStore *from = identities ? identities.get() : &store;
        SharingModel::Collaborators c;
        if (identities)
            c.loadIdentity = [identities] { return identities->load(); };
        else
            c.loadIdentity = [from] { return from->load(); };
        c.saveIdentity = [this, from](const SharingIdentity &identity) {
            events.append(QStringLiteral("save"));
            from->save(identity);
        };
        c.removeIdentity = [from] { from->remove(); };
        c.makeAPI = [this](const QString &token) {
            return SharingAPI(token, service.origin(), SharingAPI::defaultTransport());
        };
        c.identityReaders = readers;
        return std::make_unique<SharingModel>(root, c);
    }

    // A registered identity "ann", saved in `identities` and known to the service.
    SharingIdentity registeredAnn(SharingIdentityStore &identities)
    {
        SharingIdentity stored = SharingIdentity::generate("ann", "Ann");
        stored.registered = true;
        identities.save(stored);
        service.addUser(stored.user, stored.token);
        return stored;
    }

    // bob as pinned before, while the service lists him with a new key as `owner`'s friend.
    SharingUser friendWithANewKey(const SharingIdentity &owner)
    {
        const SharingUser bob = person("bob");
        SharingUser bobNewKey = bob;
        bobNewKey.publicKey = person("x").publicKey;
        service.addUser(bobNewKey, QStringLiteral("tok-bob"));
        service.setFriends(owner.user.id, FriendList{{bobNewKey}, {}, {}});
        return bob;
    }

    static SharingUser person(const QString &name)
    {
        const crypto::X25519KeyPair keys = crypto::x25519Generate();
        return {QUuid::createUuid().toString(QUuid::WithoutBraces), name, name,
                base64::encode(keys.publicKey)};
    }

    QJsonObject contactsFile() const
    {
        QFile file(QDir(root).filePath(QStringLiteral("contacts.json")));
        return file.open(QIODevice::ReadOnly) ? json::decodeObject(file.readAll()) : QJsonObject();
    }
};

} // namespace

// Each published value announces a new value once, and an equal write not at all.
TEST_F(SharingModelTest, AnEqualWriteIsNotAnnounced)
{
    using Signal = void (SharingModel::*)();
    struct Case {
        const char *name;
        Signal changed;
        std::function<void(SharingModel &)> write;
    };
    const SharingUser ann = person("ann");
    const Case cases[] = {
        {"error", &SharingModel::errorChanged,
         [](SharingModel &m) { m.setError(QStringLiteral("发送失败")); }},
        {"profile", &SharingModel::profileChanged,
         [&](SharingModel &m) { SharingModelTestAccess(m).setProfile(SharingUser(ann)); }},
        {"status", &SharingModel::statusChanged,
         [](SharingModel &m) { SharingModelTestAccess(m).setStatus(QStringLiteral("已发送")); }},
        {"busy", &SharingModel::isBusyChanged,
         [](SharingModel &m) { SharingModelTestAccess(m).setBusy(true); }},
        {"progress", &SharingModel::progressChanged,
         [](SharingModel &m) { SharingModelTestAccess(m).setProgress(0.5); }},
        {"transfer label", &SharingModel::transferLabelChanged,
         [](SharingModel &m) {
             SharingModelTestAccess(m).setTransferLabel(QStringLiteral("正在上传 1/3"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto model = makeModel();
        QSignalSpy spy(model.get(), c.changed);
        c.write(*model);
        EXPECT_EQ(spy.count(), 1);
        c.write(*model);
        EXPECT_EQ(spy.count(), 1);
    }
}

TEST_F(SharingModelTest, FirstIdentityIsSavedBeforeItIsRegistered)
{
    auto model = makeModel();
    EXPECT_FALSE(model->profile());
    EXPECT_EQ(model->status(), QStringLiteral("创建分享身份，与你的好友互传文件。"));
    EXPECT_TRUE(QFileInfo(root).isDir());

    run(model->prepareIdentity());
    ASSERT_TRUE(model->profile()) << model->error().value_or("").toStdString();
    ASSERT_GE(events.size(), 2);
    EXPECT_EQ(events.mid(0, 2), QStringList({"save", "PUT /v2/identities"}));
    const auto stored = store.load();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->registered);
    EXPECT_EQ(*model->profile(), stored->user);
    EXPECT_TRUE(stored->user.username.startsWith(QStringLiteral("wm_")));
    EXPECT_EQ(stored->user.username.size(), 19);
    EXPECT_EQ(model->status(), refreshed);
    EXPECT_FALSE(model->error());
    EXPECT_FALSE(model->isBusy());
    EXPECT_TRUE(model->friendCode()->startsWith(QStringLiteral("wrenmantle://friend?data=")));

    // With a profile nothing is sent.
    service.clearRequests();
    run(model->prepareIdentity());
    EXPECT_TRUE(service.requests().isEmpty());
}

// A model destroyed while a refresh waits for the service: the answer arrives later and must
// not resume the refresh in the object that is gone (before, it went on to read and write the
// freed model and sent the next request).
TEST_F(SharingModelTest, AModelGoneWhileARequestIsOutIsNeverResumed)
{
    QTimer gate; // the held answers go on when it fires
    gate.setSingleShot(true);
    bool holding = false;
    int sent = 0;
    int answered = 0;
    SharingModel::Collaborators c;
    c.loadIdentity = [this] { return store.load(); };
    c.saveIdentity = [this](const SharingIdentity &identity) { store.save(identity); };
    c.removeIdentity = [this] { store.remove(); };
    c.makeAPI = [&](const QString &token) {
        SharingAPI::Transport held = [&](HttpRequest request) -> QCoro::Task<HttpResponse> {
            ++sent;
            if (holding)
                co_await qCoro(&gate, &QTimer::timeout);
            const SharingAPI::Transport plain = SharingAPI::defaultTransport();
            HttpResponse response = co_await plain(std::move(request));
            ++answered;
            co_return response;
        };
        return SharingAPI(token, service.origin(), held);
    };
    auto model = std::make_unique<SharingModel>(root, c);
    run(model->prepareIdentity());
    ASSERT_TRUE(model->profile());

    holding = true;
    sent = answered = 0;
    QCoro::Task<> refresh = model->refresh();
    ASSERT_TRUE(spinUntil([&] { return sent == 1; }));
    model.reset();
    gate.start(0);
    ASSERT_TRUE(spinUntil([&] { return answered == 1; }));
    for (int round = 0; round < 20; ++round)
        QCoreApplication::processEvents();
    EXPECT_EQ(sent, 1); // the refresh did not go on to its next request
}

TEST_F(SharingModelTest, AfterAFailedRegistrationTheSameIdentityIsRegisteredAgain)
{
    auto model = makeModel();
    service.failNext("PUT", QStringLiteral("identities"),
                     FakeSharingService::error(503, QStringLiteral("unavailable")));
    run(model->prepareIdentity());
    EXPECT_FALSE(model->profile());
    EXPECT_EQ(model->error(), QStringLiteral("分享暂时未完成（503），可稍后继续。"));
    const SharingIdentity first = *store.load();
    EXPECT_FALSE(first.registered);

    service.clearRequests();
    run(model->prepareIdentity());
    ASSERT_TRUE(model->profile()) << model->error().value_or("").toStdString();
    ASSERT_GE(service.requests().size(), 2);
    EXPECT_EQ(service.requests()[0].method, "GET");
    EXPECT_EQ(service.requests()[0].path(), QStringLiteral("/v2/me"));
    EXPECT_EQ(service.requests()[1].method, "PUT");
    const SharingUser sent = SharingUser::fromJson(json::decodeObject(service.requests()[1].body));
    EXPECT_EQ(sent.id, first.user.id);
    EXPECT_EQ(sent.publicKey, first.user.publicKey);
    EXPECT_EQ(service.requests()[1].header("Authorization"), "Bearer " + first.token.toUtf8());
    EXPECT_EQ(store.load()->token, first.token);
    EXPECT_EQ(store.load()->privateKey, first.privateKey);
}

TEST_F(SharingModelTest, NamesAreCheckedBeforeAnyRequest)
{
    auto model = makeModel();
    run(model->prepareIdentity());
    ASSERT_TRUE(model->profile());

    const QString rule =
        QStringLiteral("用户名需为 3–24 位小写字母、数字或下划线；昵称为 1–80 字。");
    const QString emoji = QString::fromUtf8("😀");
    const struct {
        QString username;
        QString displayName;
    } refused[] = {{"ab", "Ann"},
                   {"a-b", "Ann"},
                   {QString::fromUtf8("张三"), "Ann"},
                   {QString(25, u'a'), "Ann"},
                   {"ann", emoji.repeated(81)},
                   {"ann", "   "}};
    for (const auto &c : refused) {
        service.clearRequests();
        model->setError(std::nullopt);
        run(model->updateProfile(c.username, c.displayName));
        EXPECT_EQ(model->error(), rule) << c.username.toStdString();
        EXPECT_TRUE(service.requests().isEmpty());
        EXPECT_FALSE(model->isBusy());
    }

    service.clearRequests();
    run(model->updateProfile(QStringLiteral("  Alice_01 "), emoji.repeated(80)));
    const auto patches = service.requestsTo("PATCH", QStringLiteral("me"));
    ASSERT_EQ(patches.size(), 1);
    const QJsonObject body = json::decodeObject(patches.first().body);
    EXPECT_EQ(body["username"].toString(), QStringLiteral("alice_01"));
    EXPECT_EQ(model->profile()->username, QStringLiteral("alice_01"));
    EXPECT_FALSE(model->error());
}

TEST_F(SharingModelTest, ANameChangeRefusedWhileBusySaysSoAndLeavesTheErrorAlone)
{
    auto model = makeModel();
    run(model->prepareIdentity());
    ASSERT_TRUE(model->profile());
    const QString before = model->profile()->username;
    model->setError(QStringLiteral("earlier failure"));
    ASSERT_TRUE(model->beginAccountOperation()); // another operation holds the model
    service.clearRequests();

    EXPECT_EQ(run(model->updateProfile(QStringLiteral("alice"), QStringLiteral("Al"))),
              SharingModel::CallOutcome::refusedWhileBusy);
    EXPECT_EQ(model->error(), QStringLiteral("earlier failure"));
    EXPECT_EQ(model->profile()->username, before);
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_TRUE(model->isBusy()); // still the other operation's

    model->clearBusy();
    EXPECT_EQ(run(model->updateProfile(QStringLiteral("alice"), QStringLiteral("Al"))),
              SharingModel::CallOutcome::ran);
    EXPECT_EQ(model->profile()->username, QStringLiteral("alice"));
    EXPECT_FALSE(model->error());
    // A refused name is a call that ran: its failure is in `error`.
    EXPECT_EQ(run(model->updateProfile(QStringLiteral("a"), QStringLiteral("Al"))),
              SharingModel::CallOutcome::ran);
    EXPECT_TRUE(model->error());
}

TEST_F(SharingModelTest, AFriendWithAChangedKeyIsLeftOutAndTheRefreshFinishes)
{
    auto model = makeModel();
    run(model->prepareIdentity());
    const QString me = model->profile()->id;
    const SharingUser bob = person("bob");
    SharingUser bobNewKey = bob;
    bobNewKey.publicKey = person("x").publicKey;
    const SharingUser carol = person("carol");
    service.addUser(bob, QStringLiteral("tok-bob"));
    service.addUser(carol, QStringLiteral("tok-carol"));

    service.setFriends(me, FriendList{{bob}, {}, {}});
    run(model->refresh());
    EXPECT_EQ(model->friends(), QList<SharingUser>{bob});
    EXPECT_EQ(contactsFile()[bob.id].toObject()["publicKey"].toString(), bob.publicKey);

    SharingMessage message;
    message.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    message.senderID = carol.id;
    message.recipientID = me;
    message.encryptedManifest = base64::encode(QByteArray(40, 'x'));
    message.status = QStringLiteral("ready");
    service.setFriends(me, FriendList{{bobNewKey, carol}, {}, {}});
    service.setMessagePages(me, {{QStringLiteral("messages"), MessageList{{message}, {}, {}, {}}}});
    run(model->refresh());
    EXPECT_EQ(model->friends(), QList<SharingUser>{carol});
    EXPECT_EQ(model->inbox().size(), 1);
    EXPECT_EQ(model->error(), QStringLiteral("好友密钥发生变化，需要重新核对身份。"));
    EXPECT_EQ(model->status(), refreshed);
    EXPECT_EQ(contactsFile()[bob.id].toObject()["publicKey"].toString(), bob.publicKey);
    EXPECT_EQ(model->knownUsers().value(bob.id).publicKey, bob.publicKey);
}

// The peak resident size of this process so far, in bytes (VmHWM).
qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// A service that hands out a further cursor on every page: one refresh stops at its bound with
// a sentence, keeps the lists it had, and the memory it took stays within the bound.
TEST_F(SharingModelTest, ARefreshStopsAtTheBoundOfAnEndlessListing)
{
    auto model = makeModel();
    run(model->prepareIdentity());
    ASSERT_EQ(model->status(), refreshed);
    const QString tooLong = QStringLiteral("分享服务返回的列表过长，已停止刷新。");
    const struct {
        const char *name;
        int perPage;
        qsizetype manifestCharacters;
        int pages; // what one refresh asks for
    } cases[] = {
        {"small pages", 2, 64, SharingMessagePages::maximumPages},
        {"many messages", 1'000, 64, 3},
        // 2 × 40 messages of 64 Ki characters a page: the 32 Mi-character bound on page 7.
        {"large messages", 40, 64 * 1024, 7},
    };
    for (const auto &c : cases) {
        service.setEndlessMessagePages(c.perPage, c.manifestCharacters);
        const int servedBefore = service.endlessPagesServed();
        const qint64 peakBefore = peakResidentBytes();
        run(model->refresh());
        EXPECT_EQ(service.endlessPagesServed() - servedBefore, c.pages) << c.name;
        EXPECT_EQ(model->error(), tooLong) << c.name;
        EXPECT_EQ(model->status(), QStringLiteral("暂时无法刷新分享，请检查网络。")) << c.name;
        EXPECT_TRUE(model->inbox().isEmpty()) << c.name;
        EXPECT_FALSE(model->isRefreshing()) << c.name;
        // What one refresh may hold (64 MiB of texts) and a page in flight, with room to spare.
        EXPECT_LT(peakResidentBytes() - peakBefore, qint64(256) << 20) << c.name;
    }
}

TEST_F(SharingModelTest, ALockedKeyringAtStartUpOverwritesNothing)
{
    SharingIdentity stored = SharingIdentity::generate("ann", "Ann");
    stored.registered = true;
    store.save(stored);
    service.addUser(stored.user, stored.token);
    const auto before = secrets.items;

    secrets.readStatus = secretstatus::locked;
    auto model = makeModel();
    EXPECT_EQ(model->error(), QStringLiteral("无法读取分享身份。"));
    EXPECT_FALSE(model->profile());

    run(model->prepareIdentity());
    EXPECT_EQ(model->error(), QStringLiteral("无法读取分享身份。"));
    EXPECT_EQ(secrets.items, before);
    EXPECT_TRUE(service.requests().isEmpty());

    // Unlocked: the stored identity is adopted, never replaced.
    secrets.readStatus.reset();
    run(model->prepareIdentity());
    ASSERT_TRUE(model->profile());
    EXPECT_EQ(model->profile()->id, stored.user.id);
    EXPECT_EQ(store.load()->token, stored.token);
    EXPECT_TRUE(service.requestsTo("PUT", QStringLiteral("identities")).isEmpty());
}

// After a start with a locked keyring the identity is adopted with the rest of the start-up:
// the contacts pinned before hold against the keys the service lists now, and the folder is
// cleaned and listed as at any start. The same whether the identity is read in place or on a
// worker (where both the start-up's read and the later one run).
TEST_F(SharingModelTest, AfterALockedStartThePinnedContactsHold)
{
    const SharingIdentity stored = registeredAnn(store);
    const SharingUser bob = friendWithANewKey(stored);

    for (QThreadPool *pool : {static_cast<QThreadPool *>(nullptr), &readers}) {
        SCOPED_TRACE(pool ? "read on a worker" : "read in place");
        root = dir->filePath(pool ? QStringLiteral("Sharing-worker") : QStringLiteral("Sharing"));
        QDir().mkpath(root);
        const QString contacts = QDir(root).filePath(QStringLiteral("contacts.json"));
        fileio::writeAtomically(contacts, json::encode(QJsonObject{{bob.id, bob.toJson()}}));
        const QString abandoned =
            QDir(root).filePath("Outgoing/" + QUuid::createUuid().toString(QUuid::WithoutBraces));
        QDir().mkpath(abandoned);
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString folder = QDir(root).filePath("Downloads/" + id);
        QDir().mkpath(folder + "/Files");
        fileio::writeAtomically(folder + "/Files/a.txt", "12345");
        fileio::writeAtomically(
            folder + "/download.json",
            json::encode(LocalSharedFile{id, "a.txt", 5, QUrl("file:///nowhere")}.toJson()));

        secrets.readStatus = secretstatus::locked;
        auto model = makeModel(pool);
        ASSERT_TRUE(spinUntil([&] { return !model->isReadingIdentity(); }));
        EXPECT_FALSE(model->isBusy());
        EXPECT_EQ(model->error(), QStringLiteral("无法读取分享身份。"));
        EXPECT_TRUE(model->knownUsers().isEmpty());
        EXPECT_TRUE(QFileInfo::exists(abandoned));

        secrets.readStatus.reset();
        run(model->prepareIdentity());
        ASSERT_TRUE(model->profile());
        EXPECT_EQ(model->profile()->id, stored.user.id);
        EXPECT_EQ(model->knownUsers().value(bob.id).publicKey, bob.publicKey);
        EXPECT_EQ(contactsFile()[bob.id].toObject()["publicKey"].toString(), bob.publicKey);
        EXPECT_TRUE(model->friends().isEmpty());
        EXPECT_EQ(model->error(), QStringLiteral("好友密钥发生变化，需要重新核对身份。"));
        EXPECT_FALSE(QFileInfo::exists(abandoned));
        ASSERT_EQ(model->savedFiles().size(), 1);
        EXPECT_EQ(model->savedFiles()[0].id, id);
    }
}

// The identity is read on a worker and the keyring waits for its unlock prompt: meanwhile the
// model is busy and has no identity, refuses what would need one and sends nothing. The answer
// runs the whole start-up (the pinned contacts before anything else) and then the refresh the
// page asked for meanwhile; the pinned key and its file stay as they were.
TEST_F(SharingModelTest, WhileTheKeyringWaitsTheModelWaitsAndThenStartsUpWhole)
{
    const SharingIdentity stored = registeredAnn(*waitingStore);
    const SharingUser bob = friendWithANewKey(stored);
    QDir().mkpath(root);
    const QString contacts = QDir(root).filePath(QStringLiteral("contacts.json"));
    fileio::writeAtomically(contacts, json::encode(QJsonObject{{bob.id, bob.toJson()}}));
    const QByteArray pinned = *fileio::readBounded(contacts, 1 << 20).data;
    const QString abandoned =
        QDir(root).filePath("Outgoing/" + QUuid::createUuid().toString(QUuid::WithoutBraces));
    QDir().mkpath(abandoned);
    const QString note = dir->filePath(QStringLiteral("note.txt"));
    fileio::writeAtomically(note, "hello");

    QElapsedTimer constructing;
    constructing.start();
    auto model = makeModel(&readers, waitingStore);
    EXPECT_LT(constructing.elapsed(), waiting.patienceMs / 2);
    EXPECT_TRUE(model->isReadingIdentity());
    EXPECT_TRUE(model->isBusy());
    EXPECT_FALSE(model->identity());
    EXPECT_FALSE(model->profile());
    EXPECT_TRUE(QFileInfo::exists(abandoned));

    QCoro::Task<> pageRefresh = model->refresh();
    EXPECT_EQ(run(model->send(note, bob)), SharingModel::SendOutcome::refusedWhileBusy);
    EXPECT_EQ(run(model->updateProfile(QStringLiteral("ann_two"), QStringLiteral("Ann"))),
              SharingModel::CallOutcome::refusedWhileBusy);
    EXPECT_THROW(model->publicLinkSession(false), AppError);
    model->clearBusy();
    EXPECT_TRUE(model->isBusy());
    spinUntil([] { return false; }, 50);
    EXPECT_TRUE(model->isReadingIdentity());
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_EQ(waiting.saveCount, 1); // the test's own

    waiting.gate.release();
    run(std::move(pageRefresh));
    EXPECT_EQ(model->status(), refreshed);
    EXPECT_FALSE(model->isReadingIdentity());
    EXPECT_FALSE(model->isBusy());
    ASSERT_TRUE(model->profile());
    EXPECT_EQ(model->profile()->id, stored.user.id);
    EXPECT_EQ(model->identity()->token, stored.token);
    EXPECT_EQ(model->knownUsers().value(bob.id).publicKey, bob.publicKey);
    EXPECT_EQ(*fileio::readBounded(contacts, 1 << 20).data, pinned);
    EXPECT_TRUE(model->friends().isEmpty());
    EXPECT_EQ(model->error(), QStringLiteral("好友密钥发生变化，需要重新核对身份。"));
    EXPECT_FALSE(QFileInfo::exists(abandoned));
    EXPECT_EQ(service.requestsTo("GET", QStringLiteral("me")).size(), 1);
    EXPECT_TRUE(service.requestsTo("PUT", QStringLiteral("identities")).isEmpty());
}

// A model destroyed while its identity is read: the answer comes later and must not resume the
// start-up (nor the refresh asked for meanwhile) in the object that is gone.
TEST_F(SharingModelTest, AModelGoneWhileItsIdentityIsReadIsNeverResumed)
{
    registeredAnn(*waitingStore);

    auto model = makeModel(&readers, waitingStore);
    ASSERT_TRUE(model->isReadingIdentity());
    QCoro::Task<> pageRefresh = model->refresh();
    model.reset();
    waiting.gate.release();
    readers.waitForDone();
    for (int round = 0; round < 20; ++round)
        QCoreApplication::processEvents();
    spinUntil([] { return false; }, 100);
    EXPECT_FALSE(QFileInfo::exists(root)); // the start-up did not go on
    EXPECT_TRUE(service.requests().isEmpty());
}

// A friend link handed over while the keyring waits (the program started by the link) is
// followed once the identity is there, not refused for want of one.
TEST_F(SharingModelTest, AFriendLinkDuringTheReadIsFollowedOnceTheIdentityIsThere)
{
    registeredAnn(*waitingStore);
    const SharingUser carol = person("carol");
    service.addUser(carol, QStringLiteral("tok-carol"));

    auto model = makeModel(&readers, waitingStore);
    ASSERT_TRUE(model->isReadingIdentity());
    QCoro::Task<> adding = model->addFriend(SharingModel::friendCodeOf(carol));
    spinUntil([] { return false; }, 50);
    EXPECT_FALSE(model->error());
    EXPECT_TRUE(service.requests().isEmpty());

    waiting.gate.release();
    run(std::move(adding));
    EXPECT_FALSE(model->error()) << model->error()->toStdString();
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("friends")).size(), 1);
    ASSERT_EQ(model->outgoingRequests().size(), 1);
    EXPECT_EQ(model->outgoingRequests()[0].id, carol.id);
}

// A start-up that stopped after reading the identity (here: the folder could not be made) is
// finished before a refresh pins anything; while it cannot be, nothing is asked of the service.
TEST_F(SharingModelTest, ARefreshFinishesAStoppedStartUpFirst)
{
    SharingIdentity stored = SharingIdentity::generate("ann", "Ann");
    stored.registered = true;
    store.save(stored);
    service.addUser(stored.user, stored.token);
    fileio::writeAtomically(root, "in the way");

    auto model = makeModel();
    const std::optional<QString> stopped = model->error();
    ASSERT_TRUE(stopped);
    run(model->refresh());
    EXPECT_EQ(model->error(), stopped);
    EXPECT_TRUE(service.requests().isEmpty());

    QFile::remove(root);
    run(model->refresh());
    EXPECT_TRUE(QFileInfo(root).isDir());
    EXPECT_EQ(model->status(), refreshed);
    EXPECT_FALSE(model->error());
    EXPECT_EQ(service.requestsTo("GET", QStringLiteral("me")).size(), 1);
}

TEST_F(SharingModelTest, StartUpHousekeepingAndLists)
{
    const auto uuid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    const auto write = [](const QString &path, const QByteArray &data) {
        QDir().mkpath(QFileInfo(path).path());
        fileio::writeAtomically(path, data);
    };
    const QDir sharing(root);
    // Outgoing: an abandoned UUID folder goes, a folder with another name stays, a link with a
    // UUID name is removed as a link and its target stays.
    const QString abandoned = sharing.filePath("Outgoing/" + uuid());
    QDir().mkpath(abandoned + "/x");
    const QString otherName = sharing.filePath("Outgoing/not-a-uuid");
    QDir().mkpath(otherName);
    const QString elsewhere = dir->filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    write(elsewhere + "/keep.txt", "keep");
    const QString link = sharing.filePath("Outgoing/" + uuid());
    ASSERT_TRUE(QFile::link(elsewhere, link));

    // Transfers: listed in id order when they point at their own "source".
    const SharingUser bob = person("bob");
    const auto transfer = [&](const QString &folderName, const QString &id, const QString &source) {
        const QString folder = sharing.filePath("Outgoing/" + folderName);
        write(folder + "/transfer.json",
              json::encode(
                  PendingShare{id, "f", "Bob", 1, bob, "m", 1,
                               QUrl::fromLocalFile(source.isEmpty() ? folder + "/source" : source)}
                      .toJson()));
    };
    const QString idB = "bbbbbbbb-0000-4000-8000-000000000000";
    const QString idA = "aaaaaaaa-0000-4000-8000-000000000000";
    transfer(idA, idB, {});
    transfer("zz-named", idA, {});
    transfer(uuid(), uuid(), dir->filePath(QStringLiteral("moved/source")));

    // Downloads: expired and empty goes; fractional seconds, future, a file in Files stay.
    const auto download = [&](const QString &expiresAt, bool withFile) {
        const QString folder = sharing.filePath("Downloads/" + uuid());
        write(folder + "/partial-state.json",
              json::encode(QJsonObject{{"expiresAt", expiresAt}, {"fingerprint", "f"}}));
        if (withFile)
            write(folder + "/Files/a", "a");
        return folder;
    };
    const QString expired = download(QStringLiteral("2020-01-01T00:00:00Z"), false);
    const QString fractional = download(QStringLiteral("2020-01-01T00:00:00.000Z"), false);
    const QString future = download(QStringLiteral("2999-01-01T00:00:00Z"), false);
    const QString withFile = download(QStringLiteral("2020-01-01T00:00:00Z"), true);

    // Saved files in natural order.
    const auto saved = [&](const QString &name) {
        const QString id = uuid();
        const QString folder = sharing.filePath("Downloads/" + id);
        write(folder + "/Files/" + name, "12345");
        write(folder + "/download.json",
              json::encode(LocalSharedFile{id, name, 5, QUrl("file:///nowhere")}.toJson()));
        return id;
    };
    saved(QStringLiteral("File 10"));
    const QString file9 = saved(QStringLiteral("File 9"));

    write(sharing.filePath("contacts.json"), "[1,2]");

    auto model = makeModel();
    EXPECT_FALSE(model->error());
    EXPECT_FALSE(QFileInfo::exists(abandoned));
    EXPECT_TRUE(QFileInfo::exists(otherName));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(elsewhere + "/keep.txt"));
    EXPECT_FALSE(QFileInfo::exists(expired));
    EXPECT_TRUE(QFileInfo::exists(fractional));
    EXPECT_TRUE(QFileInfo::exists(future));
    EXPECT_TRUE(QFileInfo::exists(withFile));

    ASSERT_EQ(model->pendingTransfers().size(), 2);
    EXPECT_EQ(model->pendingTransfers()[0].id, idA);
    EXPECT_EQ(model->pendingTransfers()[1].id, idB);
    ASSERT_EQ(model->savedFiles().size(), 2);
    EXPECT_EQ(model->savedFiles()[0].name, QStringLiteral("File 9"));
    EXPECT_EQ(model->savedFiles()[0].url.toLocalFile(),
              sharing.filePath("Downloads/" + file9 + "/Files/File 9"));
    EXPECT_TRUE(model->downloads().contains(file9));
    EXPECT_TRUE(model->knownUsers().isEmpty());
}
