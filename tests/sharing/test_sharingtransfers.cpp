// Sending and receiving files between two sharing models (A and B), each with its own folder
// and in-memory Secret Service, through the fake sharing service on 127.0.0.1.
#include "core/base64.h"
#include "core/crypto.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "sharing/sharingapierror.h"
#include "sharing/sharingcrypto.h"
#include "sharing/sharingfiletransfer.h"
#include "sharing/sharingidentitystore.h"
#include "sharing/sharinglabels.h"
#include "sharing/sharingmodel.h"
#include "sharing/sharingtransfer.h"
#include "support/fakesecretstore.h"
#include "support/fakesharingservice.h"
#include "support/testfiles.h"
#include "transport/transporttesthelpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace wm;
using namespace wm::test;

namespace {

// Registers ChineseTextEnvironment with gtest once, during static initialisation, so it is set up
// before any test in this binary runs; gtest takes ownership of the object, and the pointer is
// kept only so the call has somewhere to happen.
[[maybe_unused]] ::testing::Environment *const chineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

// One mebibyte, 1,048,576 bytes; the chunk and partial-file sizes asserted below are multiples of
// it, plus the sealing overhead where chunks are sealed.
constexpr qint64 MiB = 1024 * 1024;
// The transfer label a sending model shows once a send or resume has uploaded and committed every
// chunk; several tests compare against it instead of repeating the text.
const QString sentLabel = QStringLiteral("已发送，对方打开 Wrenmantle 即可领取。");
// The transfer label a receiving model shows after a download stops part-way and keeps its
// checkpoint for a later call.
const QString pausedDownload = QStringLiteral("下载已暂停，可以继续。");

// One participant: its sharing folder, its own in-memory secret store, the identity store over it,
// and the model that open() builds. secrets is declared before store, so it is constructed first
// and store can take a reference to it.
struct Side {
    QString root;
    FakeSecretStore secrets;
    SharingIdentityStore store{secrets};
    // Held by pointer so open() can discard the model and build a new one over the same folder,
    // which is how the tests stand in for quitting and starting again.
    std::unique_ptr<SharingModel> model;
    // Lets tests write a->send(...) to reach the model, while a.root and a.store still reach the
    // Side's own members.
    SharingModel *operator->() const { return model.get(); }
};

// Deterministic content: the same size and seed always give the same bytes, so a download can be
// compared with what was sent. Whole 32-bit words come from a seeded QRandomGenerator, and any
// tail shorter than a word is filled with each byte's own index. Example: size 7 fills one word
// (bytes 0 to 3) and sets bytes 4, 5 and 6 to 4, 5 and 6.
QByteArray pattern(qint64 size, quint32 seed = 7)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    for (qsizetype i = bytes.size() / 4 * 4; i < bytes.size(); ++i)
        bytes[i] = char(i);
    return bytes;
}

// Returns the whole file, or an empty array when it cannot be opened, so a missing file compares
// as empty content instead of stopping the test.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QFileInfo::size gives 0 for a path that does not exist, so sizeOf(...) == 0 on a .partial file
// also holds when no partial file was created.
qint64 sizeOf(const QString &path)
{
    return QFileInfo(path).size();
}

// Fixture that gives every test two befriended accounts, A and B, on one fake service inside one
// temporary directory.
class SharingTransfersTest : public ::testing::Test {
protected:
    // Declared first, so it is built before and destroyed after the service and both sides; the
    // models are gone before their folders are deleted.
    std::unique_ptr<QTemporaryDir> dir = makeTempDir();
    FakeSharingService service;
    Side a, b;

    // Both models are opened before either identity is prepared, and the friendship is set up only
    // after both profiles exist, because befriend() dereferences each side's profile.
    void SetUp() override
    {
        a.root = dir->filePath(QStringLiteral("A/Sharing"));
        b.root = dir->filePath(QStringLiteral("B/Sharing"));
        open(a);
        open(b);
        run(a->prepareIdentity());
        run(b->prepareIdentity());
        ASSERT_TRUE(a->profile() && b->profile());
        befriend();
    }

    // Builds, or rebuilds, a side's model with collaborators that send identity storage to the
    // side's own store and every API call to this test's fake service. The lambdas hold references
    // to the Side, which outlives the model because the model is one of its members.
    void open(Side &side)
    {
        SharingModel::Collaborators c;
        c.loadIdentity = [&side] { return side.store.load(); };
        c.saveIdentity = [&side](const SharingIdentity &identity) { side.store.save(identity); };
        c.removeIdentity = [&side] { side.store.remove(); };
        // Captures the fixture, so every token the model obtains gets a SharingAPI aimed at this
        // test's service origin with the default transport.
        c.makeAPI = [this](const QString &token) {
            return SharingAPI(token, service.origin(), SharingAPI::defaultTransport());
        };
        // Destroys any previous model before the new one is constructed, so two models never exist
        // over the same folder at once.
        side.model.reset();
        side.model = std::make_unique<SharingModel>(side.root, c);
    }

    // Makes each side the other's only friend, in the first of the three lists, then refreshes
    // both so their friend lists are loaded before a test sends. A later test puts B in the third
    // list instead, and the send is then refused as not a friend.
    void befriend()
    {
        service.setFriends(a->profile()->id, FriendList{{*b->profile()}, {}, {}});
        service.setFriends(b->profile()->id, FriendList{{*a->profile()}, {}, {}});
        run(a->refresh());
        run(b->refresh());
        ASSERT_EQ(a->friends().size(), 1);
        ASSERT_EQ(b->friends().size(), 1);
    }

    QString file(const QString &name, const QByteArray &bytes)
    {
        return test::writeTestFile(dir->path(), name, bytes);
    }

    // Makes a file of the given size for the size-limit test, which only looks at what the model
    // decides from that size.
    QString sparse(const QString &name, qint64 size)
    {
        return test::writeSparseTestFile(dir->path(), name, size);
    }

    // Names the transfer folders a side keeps under Outgoing. An empty list means no send left
    // anything behind, and a missing Outgoing folder also gives an empty list.
    QStringList outgoing(const Side &side) const
    {
        return QDir(side.root + "/Outgoing").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    // Every recorded request with the given method whose path contains /chunks/, in the order the
    // service saw them: PUT gives chunk uploads and GET gives chunk downloads.
    QList<RecordedRequest> chunkRequests(const QByteArray &method) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : service.requests())
            if (request.method == method && request.path().contains(u"/chunks/"))
                found.append(request);
        return found;
    }

    // Reads the chunk number from the last path segment, so .../chunks/2 gives 2; a segment that
    // is not a number gives 0.
    static qint64 chunkIndex(const RecordedRequest &request)
    {
        return request.path().section(u'/', -1).toLongLong();
    }

    // A sends `bytes` as `name` to B successfully; B's refresh lists it.
    SharingMessage sendToB(const QString &name, const QByteArray &bytes)
    {
        run(a->send(file(name, bytes), *b->profile()));
        EXPECT_FALSE(a->error()) << a->error().value_or("").toStdString();
        run(b->refresh());
        EXPECT_EQ(b->inbox().size(), 1);
        // value(0) returns a default-constructed message when the inbox is empty, so a failed send
        // shows up as failed expectations instead of an out-of-range access.
        return b->inbox().value(0);
    }

    // Recomputes the key A and B share for one message from A's stored private key, B's public key
    // and the message id, so a test can seal a chunk of its own the way A would.
    QByteArray pairKey(const QString &messageID) const
    {
        return SharingCrypto::pairKey(a.store.load()->privateKey.bytes(),
                                      b->profile()->publicKey, messageID);
    }
};

} // namespace

TEST_F(SharingTransfersTest, TenMebibytesGoInThreeSealedChunksAndArriveIdentical)
{
    const QByteArray bytes = pattern(10 * MiB);
    const QString source = file(QStringLiteral("report.pdf"), bytes);
    // Drops the requests made by SetUp's refreshes, so the counts below see only this send.
    service.clearRequests();
    run(a->send(source, *b->profile()));

    EXPECT_FALSE(a->error()) << a->error().value_or("").toStdString();
    EXPECT_EQ(a->transferLabel(), sentLabel);
    EXPECT_EQ(a->progress(), 1.0);
    EXPECT_FALSE(a->isBusy());
    EXPECT_TRUE(a->pendingTransfers().isEmpty());
    EXPECT_TRUE(outgoing(a).isEmpty());

    const auto creations = service.requestsTo("POST", QStringLiteral("messages"));
    ASSERT_EQ(creations.size(), 1);
    const QJsonObject creation = json::decodeObject(creations[0].body);
    // Ten mebibytes in four-mebibyte chunks gives three chunks: 4, 4 and 2 MiB.
    EXPECT_EQ(creation["chunkCount"].toInteger(), 3);
    EXPECT_EQ(creation["byteCount"].toInteger(), 10 * MiB);
    const QString id = creation["id"].toString();
    // The id in the creation body is already lower case.
    EXPECT_EQ(id, id.toLower());

    const auto puts = chunkRequests("PUT");
    ASSERT_EQ(puts.size(), 3);
    // Each sealed chunk is its plaintext plus 28 bytes: 4,194,304 + 28 = 4,194,332 for the two
    // full chunks and 2,097,152 + 28 = 2,097,180 for the last one.
    const qint64 sizes[] = {4'194'332, 4'194'332, 2'097'180};
    for (int i = 0; i < 3; ++i) {
        // Chunks are uploaded in order 0, 1, 2.
        EXPECT_EQ(chunkIndex(puts[i]), i);
        EXPECT_EQ(puts[i].body.size(), sizes[i]);
        // The checksum header is the hex SHA-256 of the sealed body as sent, not of the plaintext.
        EXPECT_EQ(puts[i].header("X-Chunk-SHA256"), SharingCrypto::sha256Hex(puts[i].body).toUtf8());
    }
    const auto commits = service.requestsTo("POST", "messages/" + id + "/commit");
    ASSERT_EQ(commits.size(), 1);
    // The commit turns the service's message to ready.
    EXPECT_EQ(service.message(id)->status, QStringLiteral("ready"));

    // The manifest opens for B only with B's key and names the file and its type.
    run(b->refresh());
    ASSERT_EQ(b->inbox().size(), 1);
    const ShareManifest manifest = b->manifest(b->inbox()[0]);
    EXPECT_EQ(manifest, (ShareManifest{"report.pdf", 10 * MiB, "com.adobe.pdf"}));

    // run() waits for the download and yields the saved path, or an empty optional on failure, in
    // which case the model's error is printed.
    const auto saved = run(b->download(b->inbox()[0]));
    ASSERT_TRUE(saved) << b->error().value_or("").toStdString();
    // A finished copy lives at Downloads/<message id>/Files/<original name>.
    EXPECT_EQ(*saved, b.root + "/Downloads/" + id + "/Files/report.pdf");
    EXPECT_EQ(readAll(*saved), bytes);
    EXPECT_EQ(b->transferLabel(), QStringLiteral("已下载"));
    EXPECT_EQ(b->progress(), 1.0);
    ASSERT_EQ(b->savedFiles().size(), 1);
    EXPECT_EQ(b->savedFiles()[0].name, QStringLiteral("report.pdf"));
    EXPECT_EQ(b->downloads().value(id), *saved);
    // download.json, next to Files, records the byte count of the finished copy.
    const QJsonObject record = json::decodeObject(readAll(b.root + "/Downloads/" + id + "/download.json"));
    EXPECT_EQ(record["byteCount"].toInteger(), 10 * MiB);
    // The partial file used while chunks arrive is gone once the copy is in place.
    EXPECT_FALSE(QFileInfo::exists(b.root + "/Downloads/" + id + "/.partial"));
}

TEST_F(SharingTransfersTest, AFailedChunkIsSentAgainByteForByteAndHeldChunksAreNot)
{
    // Chunk 1's upload is answered with 503; chunk 0 goes through before it, and chunk 2 is never
    // tried.
    service.failChunk("PUT", 1, FakeSharingService::error(503, QStringLiteral("unavailable")));
    run(a->send(file(QStringLiteral("data.bin"), pattern(10 * MiB)), *b->profile()));

    EXPECT_TRUE(a->error());
    EXPECT_EQ(a->transferLabel(), QStringLiteral("未完成，可在待发送中继续。"));
    EXPECT_FALSE(a->isBusy());
    ASSERT_EQ(a->pendingTransfers().size(), 1);
    const PendingShare pending = a->pendingTransfers()[0];
    const QString folder = a.root + "/Outgoing/" + pending.id;
    // The sealed copy of the failed chunk stays on disk, so a resume can send the very same bytes;
    // chunk 0, which the service accepted, no longer has one.
    EXPECT_TRUE(QFileInfo::exists(folder + "/chunk-1.encrypted"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/chunk-0.encrypted"));
    const auto failed = chunkRequests("PUT");
    // Two uploads were attempted: chunk 0 and the failed chunk 1.
    ASSERT_EQ(failed.size(), 2);
    // The failed attempt's checksum, kept to show the resend carries identical bytes.
    const QByteArray firstHash = *failed[1].header("X-Chunk-SHA256");
    // The service already holds chunk 0's body, yet its message lists no chunk indices.
    EXPECT_EQ(service.message(pending.id)->chunkIndices, QList<qint64>{});
    EXPECT_EQ(service.chunk(pending.id, 0), failed[0].body);

    service.clearRequests();
    // The resume leaves out chunk 0 and starts at the failed chunk.
    run(a->resume(pending));
    EXPECT_FALSE(a->error()) << a->error().value_or("").toStdString();
    EXPECT_EQ(a->transferLabel(), sentLabel);
    const auto puts = chunkRequests("PUT");
    ASSERT_EQ(puts.size(), 2);
    EXPECT_EQ(chunkIndex(puts[0]), 1);
    // The same checksum as the failed attempt means the same sealed bytes were sent again.
    EXPECT_EQ(puts[0].header("X-Chunk-SHA256"), firstHash);
    EXPECT_EQ(chunkIndex(puts[1]), 2);
    EXPECT_TRUE(a->pendingTransfers().isEmpty());
    // Once the message is committed, the whole transfer folder is removed.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(SharingTransfersTest, ABrokenDownloadResumesInANewModelWithOnlyTheMissingChunk)
{
    const QByteArray bytes = pattern(10 * MiB, 11);
    // The source path is kept so cmp can compare it with the saved copy at the end.
    const QString source = file(QStringLiteral("movie.mov"), bytes);
    const SharingMessage message = sendToB(QStringLiteral("movie.mov"), bytes);
    const QString folder = b.root + "/Downloads/" + message.id;

    // Only chunk 2's download fails; chunks 0 and 1 are fetched and written first.
    service.failChunk("GET", 2, FakeSharingService::error(503, QStringLiteral("unavailable")));
    EXPECT_FALSE(run(b->download(message)));
    EXPECT_TRUE(b->error());
    EXPECT_EQ(b->transferLabel(), pausedDownload);
    EXPECT_FALSE(b->isBusy());
    const QJsonObject state = json::decodeObject(readAll(folder + "/partial-state.json"));
    // The checkpoint counts the two chunks on disk and is tied to this message through a
    // fingerprint of the message and A's profile.
    EXPECT_EQ(state["completedChunks"].toInteger(), 2);
    EXPECT_EQ(state["expiresAt"].toString(), QStringLiteral("2026-12-20T08:00:00.000Z"));
    EXPECT_EQ(state["fingerprint"].toString(),
              SharingDownloadCheckpoint::makeFingerprint(message, *a->profile()));
    // 8,388,608 bytes is 2 × 4,194,304: the partial file holds decrypted plaintext, without the 28
    // bytes of sealing per chunk.
    EXPECT_EQ(sizeOf(folder + "/.partial"), 8'388'608);
    // Nothing appears in Files until the whole file is done.
    EXPECT_TRUE(QDir(folder + "/Files").isEmpty());

    open(b); // quit and start again over the same folder
    // The new model has no inbox loaded yet, so it refreshes before downloading.
    run(b->refresh());
    ASSERT_EQ(b->inbox().size(), 1);
    service.clearRequests();
    const auto saved = run(b->download(b->inbox()[0]));
    ASSERT_TRUE(saved) << b->error().value_or("").toStdString();
    const auto gets = chunkRequests("GET");
    // The checkpoint read from disk by the new model means only chunk 2 is requested.
    ASSERT_EQ(gets.size(), 1);
    EXPECT_EQ(chunkIndex(gets[0]), 2);
    // cmp exits with 0 only when both files are byte-identical.
    EXPECT_EQ(QProcess::execute(QStringLiteral("cmp"), {source, *saved}), 0);
    // After the resumed download the checkpoint covers all three chunks.
    EXPECT_EQ(json::decodeObject(readAll(folder + "/partial-state.json"))["completedChunks"].toInteger(), 3);
}

TEST_F(SharingTransfersTest, BadChunksAreRefusedBeforeAnythingIsWritten)
{
    const QByteArray bytes = pattern(10 * MiB, 3);
    const SharingMessage message = sendToB(QStringLiteral("a.bin"), bytes);
    const QString folder = b.root + "/Downloads/" + message.id;
    const QByteArray key = pairKey(message.id);
    // The sealed chunks as the service stores them, used to build wrong replies.
    const QByteArray chunk0 = service.chunk(message.id, 0);
    const QByteArray chunk1 = service.chunk(message.id, 1);
    const auto answer = [](const QByteArray &body, const QByteArray &hash) {
        ScriptedAnswer reply;
        reply.body = body;
        reply.headers = {{"Content-Type", "application/octet-stream"}, {"X-Chunk-SHA256", hash}};
        return reply;
    };
    const auto hashOf = [](const QByteArray &body) { return SharingCrypto::sha256Hex(body).toUtf8(); };
    // A chunk sealed correctly for index 0 but holding one byte less than a full 4 MiB chunk: its
    // checksum and seal are valid, and only its length is wrong.
    const QByteArray shortChunk =
        SharingCrypto::seal(bytes.left(4 * MiB - 1), key, SharingUploadChunk::context(message.id, 0));
    // Each case replaces the service's answer to chunk 0's download. Chunk 0's bytes under chunk
    // 1's checksum fail the checksum. Chunk 1's bytes with their own checksum pass it but were
    // sealed for index 1, so opening them as index 0 fails. The short chunk fails on length. An
    // empty error accepts any refusal.
    const struct {
        const char *what;
        ScriptedAnswer reply;
        QString error; // empty: any refusal
    } cases[] = {
        {"wrong checksum", answer(chunk0, hashOf(chunk1)), QStringLiteral("下载校验未通过，请重新下载。")},
        {"another index's context", answer(chunk1, hashOf(chunk1)), {}},
        {"wrong length", answer(shortChunk, hashOf(shortChunk)), QStringLiteral("文件片段不完整。")},
    };
    for (const auto &c : cases) {
        // Cleared first, so the assertion below sees this case's error and not the one left by the
        // case before.
        b->setError(std::nullopt);
        service.failChunk("GET", 0, c.reply);
        EXPECT_FALSE(run(b->download(message))) << c.what;
        ASSERT_TRUE(b->error()) << c.what;
        if (!c.error.isEmpty()) {
            EXPECT_EQ(b->error(), c.error) << c.what;
        }
        // Each refusal comes before any byte reaches the partial file, and the checkpoint still
        // reports zero chunks.
        EXPECT_EQ(sizeOf(folder + "/.partial"), 0) << c.what;
        EXPECT_EQ(json::decodeObject(readAll(folder + "/partial-state.json"))["completedChunks"].toInteger(), 0)
            << c.what;
    }
    // With no reply scripted, the same message downloads in full, so none of the refusals left
    // state that blocks a later download.
    const auto saved = run(b->download(message));
    ASSERT_TRUE(saved);
    EXPECT_EQ(readAll(*saved), bytes);
}

TEST_F(SharingTransfersTest, WhatLiesAtTheFinishedNameDecidesWithoutARequest)
{
    const QByteArray bytes = pattern(5000, 5);
    const SharingMessage message = sendToB(QStringLiteral("note.txt"), bytes);
    const QString files = b.root + "/Downloads/" + message.id + "/Files";
    const QString target = files + "/note.txt";
    // The Files folder is made ahead so each setup can put something at the target name.
    QDir().mkpath(files);
    // A copy of the right size outside the download folder, used as the link's target.
    const QString elsewhere = file(QStringLiteral("elsewhere.txt"), bytes);
    const QString incomplete = QStringLiteral("本机文件不完整，请删除本机副本后重新下载。");

    // A link (even to a file of the right size), a folder, a short file: an incomplete copy.
    const std::function<void()> setups[] = {
        [&] { ASSERT_TRUE(QFile::link(elsewhere, target)); },
        [&] { ASSERT_TRUE(QDir().mkpath(target)); },
        [&] { file(QStringLiteral("x"), {}); QFile::copy(dir->filePath("files/x"), target); },
    };
    // Each setup puts a link, a folder or an empty file at the target; the download must refuse
    // with the incomplete-copy message, make no chunk request and leave the linked file untouched.
    for (const auto &setup : setups) {
        setup();
        service.clearRequests();
        b->setError(std::nullopt);
        EXPECT_FALSE(run(b->download(message)));
        EXPECT_EQ(b->error(), incomplete);
        EXPECT_TRUE(chunkRequests("GET").isEmpty());
        EXPECT_EQ(readAll(elsewhere), bytes);
        // Links and files go with QFile::remove; the folder case falls through to
        // removeRecursively, so the next setup starts with nothing at the name.
        if (!QFile::remove(target))
            QDir(target).removeRecursively();
    }

    // The right size: taken as finished, recorded, no request, label untouched.
    QFile::copy(elsewhere, target);
    b->setError(std::nullopt);
    // Saved so the check below can show that a download finding the file already finished leaves
    // the label as it was.
    const QString label = b->transferLabel();
    service.clearRequests();
    // The existing path is returned as the download's result.
    EXPECT_EQ(run(b->download(message)), target);
    EXPECT_TRUE(chunkRequests("GET").isEmpty());
    EXPECT_EQ(b->transferLabel(), label);
    EXPECT_EQ(b->savedFiles().size(), 1);
}

TEST_F(SharingTransfersTest, SizeLimitsWithSparseFiles)
{
    const QString tooLarge = QStringLiteral("请选择不超过 1 GB 的单个文件。文件夹请先压缩。");
    // A folder cannot be sent as it stands.
    const QString folder = dir->filePath(QStringLiteral("files/folder"));
    QDir().mkpath(folder);
    // A path that is not absolute (what a screen hands on for a dropped web address) is no
    // file either, even when it names one relative to the working folder.
    const QString relative =
        QDir::current().relativeFilePath(file(QStringLiteral("here.bin"), "1"));
    // Four paths are refused the same way: a file one byte over 1 GiB (1,073,741,824 + 1), a
    // folder, an empty path and a relative path. None of them leaves an Outgoing folder or makes a
    // request.
    for (const QString &path : {sparse(QStringLiteral("big.bin"), 1'073'741'825), folder,
                                QString(), relative}) {
        // SCOPED_TRACE adds the path to any failure message inside the loop.
        SCOPED_TRACE(path.toStdString());
        service.clearRequests();
        run(a->send(path, *b->profile()));
        EXPECT_EQ(a->error(), tooLarge);
        EXPECT_EQ(a->transferLabel(), QStringLiteral("未完成，可在待发送中继续。"));
        EXPECT_TRUE(outgoing(a).isEmpty());
        EXPECT_TRUE(service.requests().isEmpty());
    }

    // 1.5 GiB already pending (two records written by hand), then 0.5 GiB fits exactly.
    for (int i = 0; i < 2; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString transfer = a.root + "/Outgoing/" + id;
        QDir().mkpath(transfer);
        // A record written straight to disk in the format the model itself saves. Each names 768
        // MiB, so the two together make 1,536 MiB.
        fileio::writeAtomically(
            transfer + "/transfer.json",
            json::encode(PendingShare{id, "old", "B", 768 * MiB, *b->profile(), "m",
                                      SharingCrypto::chunkCount(768 * MiB),
                                      QUrl::fromLocalFile(transfer + "/source")}
                             .toJson()));
    }
    // The model reads the hand-written records, so they count toward the pending total.
    a->reloadPendingTransfers();
    ASSERT_EQ(a->pendingTransfers().size(), 2);
    // The service is away, so the accepted file stays pending instead of being uploaded.
    service.failNext("POST", QStringLiteral("messages"),
                     FakeSharingService::error(503, QStringLiteral("unavailable")));
    // 1,536 + 512 = 2,048 MiB, exactly the limit, so the file is accepted; the failing creation
    // keeps it pending, so its bytes still count below.
    run(a->send(sparse(QStringLiteral("half.bin"), 512 * MiB), *b->profile()));
    ASSERT_EQ(a->pendingTransfers().size(), 3) << a->error().value_or("").toStdString();
    EXPECT_NE(a->error(), tooLarge);
    // The accepted file reached the creation request, which is the one that failed.
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("messages")).size(), 1);

    service.clearRequests();
    // One more byte would take the pending total past 2,048 MiB, so this send is refused before
    // any folder or request.
    run(a->send(file(QStringLiteral("one.bin"), "1"), *b->profile()));
    EXPECT_EQ(a->error(), QStringLiteral("本机待发送文件已达 2 GB，请先完成或取消待发送项。"));
    EXPECT_EQ(a->pendingTransfers().size(), 3);
    // Three folders: the two written by hand and the accepted 512 MiB one.
    EXPECT_EQ(outgoing(a).size(), 3);
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(SharingTransfersTest, ASendRefusedWhileBusySaysSoAndLeavesTheErrorAlone)
{
    const QString path = file(QStringLiteral("note.txt"), "hello");
    a->setError(QStringLiteral("earlier failure"));
    // Takes the busy flag the way another operation would.
    ASSERT_TRUE(a->beginAccountOperation()); // another operation holds the model
    service.clearRequests();
    // The outcome tells the caller the model was busy, and the earlier error is left as it was.
    EXPECT_EQ(run(a->send(path, *b->profile())), SharingModel::SendOutcome::refusedWhileBusy);
    EXPECT_EQ(a->error(), QStringLiteral("earlier failure"));
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_TRUE(outgoing(a).isEmpty());

    // Once the flag is released, the same send goes through.
    a->clearBusy();
    EXPECT_EQ(run(a->send(path, *b->profile())), SharingModel::SendOutcome::sent);
    EXPECT_FALSE(a->error()) << a->error().value_or("").toStdString();
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("messages")).size(), 1);
}

// The upload went through but the refresh after it failed: the send still reports the file as
// sent, and its sentence says so with the refresh's reason; a resume does the same.
TEST_F(SharingTransfersTest, ARefreshFailingAfterTheUploadStillReportsTheFileSent)
{
    // The expected error is a fixed prefix followed by the API's text for a 503 with an empty
    // body.
    const QString refreshFailed =
        QStringLiteral("已发送，但分享列表暂时无法刷新：") + SharingAPIError::messageFor(503, {});
    // The upload and commit succeed; only the profile fetch in the refresh after them fails.
    service.failNext("GET", QStringLiteral("me"), FakeSharingService::error(503, {}));
    EXPECT_EQ(run(a->send(file(QStringLiteral("note.txt"), "hello"), *b->profile())),
              SharingModel::SendOutcome::sent);
    EXPECT_EQ(a->error(), refreshFailed);
    EXPECT_EQ(a->transferLabel(), sentLabel);
    EXPECT_TRUE(a->pendingTransfers().isEmpty());
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("messages")).size(), 1);

    // An interrupted upload resumed the same way.
    service.failChunk("PUT", 0, FakeSharingService::error(503, {}));
    // Chunk 0's upload fails, so the send reports failure and keeps the transfer pending.
    EXPECT_EQ(run(a->send(file(QStringLiteral("two.txt"), "two"), *b->profile())),
              SharingModel::SendOutcome::failed);
    ASSERT_EQ(a->pendingTransfers().size(), 1);
    // The resume's upload succeeds, and the refresh after it fails again.
    service.failNext("GET", QStringLiteral("me"), FakeSharingService::error(503, {}));
    run(a->resume(a->pendingTransfers().first()));
    EXPECT_EQ(a->error(), refreshFailed);
    EXPECT_TRUE(a->pendingTransfers().isEmpty());
}

// Only a regular file of the message's size at Downloads/<id>/Files/<name> counts as downloaded,
// at the refresh and whenever the row asks again.
TEST_F(SharingTransfersTest, OnlyAFinishedCopyCountsAsDownloaded)
{
    const SharingMessage message = sendToB(QStringLiteral("photo.jpg"), QByteArray(1500, 'x'));
    const QString files = b->root() + "/Downloads/" + message.id + "/Files";
    const QString place = files + "/photo.jpg";
    const QString sameSize = file(QStringLiteral("elsewhere.jpg"), QByteArray(1500, 'x'));
    // Each case builds one entry at place; only the last, a regular file of the message's 1500
    // bytes, counts as downloaded.
    const struct {
        const char *name;
        std::function<void()> make;
        bool downloaded;
    } cases[] = {
        {"a link to a file of the right size", [&] { ASSERT_TRUE(QFile::link(sameSize, place)); },
         false},
        {"a folder", [&] { QDir().mkpath(place); }, false},
        {"a file of another size", [&] { fileio::writeAtomically(place, "short"); }, false},
        {"the finished copy", [&] { fileio::writeAtomically(place, QByteArray(1500, 'x')); }, true},
    };
    for (const auto &c : cases) {
        // Files is wiped and recreated for each case, so nothing left by an earlier case is
        // counted.
        QDir(files).removeRecursively();
        QDir().mkpath(files);
        c.make();
        run(b->refresh());
        // The refresh must succeed, so a failed refresh is not mistaken for a file that is not
        // downloaded.
        ASSERT_FALSE(b->error()) << c.name;
        EXPECT_EQ(b->downloads().contains(message.id), c.downloaded) << c.name;
        // The downloads map and downloadedFile() must agree for each case.
        EXPECT_EQ(b->downloadedFile(message).has_value(), c.downloaded) << c.name;
    }
    // The copy replaced by a link afterwards is no longer shown as downloaded.
    ASSERT_TRUE(QFile::remove(place));
    // After the finished copy is swapped for a link, downloadedFile() reports nothing without a
    // refresh, because it checks the disk on every call.
    ASSERT_TRUE(QFile::link(sameSize, place));
    EXPECT_FALSE(b->downloadedFile(message));
}

// The refresh publishes the inbox before it opens the manifests: what the rows show of a
// message (its name, the local copy) is announced once the refresh has opened them, and a
// refresh that learns nothing new announces nothing.
TEST_F(SharingTransfersTest, MessageDetailsAreAnnouncedOnceTheRefreshOpenedThem)
{
    // A sends a 700-byte file before B starts watching.
    run(a->send(file(QStringLiteral("notes.txt"), QByteArray(700, 'n')), *b->profile()));
    ASSERT_FALSE(a->error());
    int announced = 0;
    QString nameWhenAnnounced;
    // The slot counts the signals and records the file name of B's first inbox row at that moment;
    // an empty name would mean the signal came before the manifest was opened.
    QObject::connect(b.model.get(), &SharingModel::messageDetailsChanged, [&] {
        ++announced;
        nameWhenAnnounced = b->inbox().isEmpty() ? QString() : b->fileName(b->inbox().first());
    });
    run(b->refresh());
    ASSERT_EQ(b->inbox().size(), 1);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(nameWhenAnnounced, QStringLiteral("notes.txt"));

    // A second refresh with nothing new raises no signal.
    run(b->refresh());
    EXPECT_EQ(announced, 1);

    // The download's local copy is announced by itself, without a refresh.
    ASSERT_TRUE(run(b->download(b->inbox().first())));
    // The finished download raises the signal by itself.
    EXPECT_EQ(announced, 2);
    EXPECT_TRUE(b->downloadedFile(b->inbox().first()));
}

TEST_F(SharingTransfersTest, AnEmptyFileIsOneChunkOfTwentyEightBytes)
{
    service.clearRequests();
    const SharingMessage message = sendToB(QStringLiteral("empty"), {});
    const auto puts = chunkRequests("PUT");
    ASSERT_EQ(puts.size(), 1);
    // 28 bytes is the sealing overhead with no plaintext, the same 28 extra bytes seen on each
    // chunk of the ten-mebibyte test.
    EXPECT_EQ(puts[0].body.size(), 28);
    // Zero bytes still make one chunk, not none.
    EXPECT_EQ(message.chunkCount, 1);
    EXPECT_EQ(message.byteCount, 0);
    // The manifest of this file, named empty with no extension, carries public.data as its type.
    EXPECT_EQ(b->manifest(message).typeIdentifier, QStringLiteral("public.data"));
    const auto saved = run(b->download(message));
    ASSERT_TRUE(saved);
    EXPECT_EQ(sizeOf(*saved), 0);
    // The result is a regular file of zero bytes, not a missing path.
    EXPECT_TRUE(QFileInfo(*saved).isFile());
}

TEST_F(SharingTransfersTest, ACreationReplyOutsideTheChunksSendsNoChunk)
{
    service.failNext("POST", QStringLiteral("messages"),
                     FakeSharingService::error(503, QStringLiteral("unavailable")));
    // The first creation request fails, so the transfer stays pending with its folder.
    run(a->send(file(QStringLiteral("t.bin"), pattern(10 * MiB)), *b->profile()));
    ASSERT_EQ(a->pendingTransfers().size(), 1);
    const PendingShare pending = a->pendingTransfers()[0];

    // A creation reply for the resumed upload with the same id, sender, recipient, manifest and
    // sizes, status uploading, claiming the service holds chunk 3. With 10 MiB in three chunks the
    // indices run from 0 to 2, so 3 lies outside them.
    SharingMessage reply{pending.id, a->profile()->id, pending.recipient.id,
                         pending.encryptedManifest, pending.byteCount, pending.chunkCount,
                         "2026-12-13T00:00:00Z", "2026-12-20T00:00:00Z", "uploading", {3}};
    // Served as the answer to the next POST to messages.
    service.failNext("POST", QStringLiteral("messages"), FakeSharingService::json(200, reply.toJson()));
    service.clearRequests();
    run(a->resume(pending));
    EXPECT_EQ(a->error(), QStringLiteral("云端续传信息与本机文件不一致。"));
    EXPECT_EQ(a->transferLabel(), QStringLiteral("上传已暂停，可稍后继续。"));
    // The mismatch is found before any chunk upload, and the transfer stays pending.
    EXPECT_TRUE(chunkRequests("PUT").isEmpty());
    EXPECT_EQ(a->pendingTransfers().size(), 1);
}

// Once the service has committed the message the send has succeeded, even when part of the
// transfer folder cannot be removed; the stale record can no longer cancel the friend's file.
TEST_F(SharingTransfersTest, AFolderThatCannotBeRemovedAfterTheCommitStillCountsAsSent)
{
    // Chunk 0's upload fails, so the transfer stays pending with its folder.
    service.failChunk("PUT", 0, FakeSharingService::error(503, QStringLiteral("unavailable")));
    run(a->send(file(QStringLiteral("s.bin"), pattern(3 * MiB)), *b->profile()));
    ASSERT_EQ(a->pendingTransfers().size(), 1);
    const PendingShare pending = a->pendingTransfers()[0];
    const QString folder = a.root + "/Outgoing/" + pending.id;

    // An entry the system refuses to remove (immutable), inside the transfer folder.
    QDir().mkpath(folder + "/stuck");
    // A one-byte file, moved next into stuck/ inside the transfer folder.
    const QString stuck = file(QStringLiteral("stuck"), "x");
    ASSERT_TRUE(QFile::rename(stuck, folder + "/stuck/file"));
    // A raw descriptor for the flag ioctls below.
    const int fd = ::open(QFile::encodeName(folder + "/stuck/file").constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    // Reads the inode flags, then, through the comma operator, adds the immutable bit and writes
    // them back; this is true only when both calls succeed. Setting the bit often needs a
    // privilege the test may not have, hence the skip below.
    const bool immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                           (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    // Clears the bit and closes the descriptor when the test leaves, GTEST_SKIP included, so the
    // temporary directory can be deleted afterwards.
    const auto release = qScopeGuard([&] {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        ::close(fd);
    });
    if (!immutable)
        GTEST_SKIP() << "this file system cannot mark a file immutable";

    run(a->resume(pending));
    EXPECT_FALSE(a->error()) << a->error().value_or("").toStdString();
    EXPECT_EQ(a->transferLabel(), sentLabel);
    EXPECT_TRUE(a->pendingTransfers().isEmpty());
    // The record is gone although the folder cannot be removed, so the transfer no longer counts
    // as pending.
    EXPECT_FALSE(QFileInfo::exists(folder + "/transfer.json"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/stuck/file"));

    service.clearRequests();
    // Cancelling the stale entry sends nothing, and the committed message stays ready for B.
    run(a->cancelTransfer(pending));
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_FALSE(a->error());
    EXPECT_EQ(service.message(pending.id)->status, QStringLiteral("ready"));
}

TEST_F(SharingTransfersTest, ManifestAndChunksAreSealedOnlyToThePinnedKey)
{
    // B's profile with a freshly generated public key, standing for a recipient whose key no
    // longer matches the one the model pinned when the two became friends.
    SharingUser impostor = *b->profile();
    impostor.publicKey = base64::encode(crypto::x25519Generate().publicKey);
    service.clearRequests();
    // Refused before any folder is made or any request sent.
    run(a->send(file(QStringLiteral("k.bin"), "secret"), impostor));
    EXPECT_EQ(a->error(), QStringLiteral("好友密钥发生变化，需要重新核对身份。"));
    EXPECT_FALSE(a->isBusy());
    EXPECT_TRUE(outgoing(a).isEmpty());
    EXPECT_TRUE(service.requests().isEmpty());

    // A record naming another key than the pinned one is not uploaded either.
    service.failNext("POST", QStringLiteral("messages"),
                     FakeSharingService::error(503, QStringLiteral("unavailable")));
    // The creation fails, so the record stays pending on disk.
    run(a->send(file(QStringLiteral("k.bin"), "secret"), *b->profile()));
    ASSERT_EQ(a->pendingTransfers().size(), 1);
    // The pending record with its recipient swapped, written back over transfer.json so the file
    // on disk also names the wrong key.
    PendingShare changed = a->pendingTransfers()[0];
    changed.recipient = impostor;
    const QString record = a.root + "/Outgoing/" + changed.id + "/transfer.json";
    fileio::writeAtomically(record, json::encode(changed.toJson()));
    service.clearRequests();
    // The resume refuses without a request.
    run(a->resume(changed));
    EXPECT_EQ(a->error(), QStringLiteral("好友密钥发生变化，需要重新核对身份。"));
    EXPECT_TRUE(service.requests().isEmpty());

    // Not a friend (only asked): refused before anything.
    service.setFriends(a->profile()->id, FriendList{{}, {}, {*b->profile()}});
    // The refresh lets A's model see B only in the third list.
    run(a->refresh());
    run(a->send(file(QStringLiteral("k.bin"), "secret"), *b->profile()));
    EXPECT_EQ(a->error(), QStringLiteral("请先添加好友并等待对方确认。"));
}

TEST_F(SharingTransfersTest, CancellingDeletingAndRemoving)
{
    // A send whose message never reached the service: the DELETE answers 404, which counts as
    // gone, and the folder goes.
    service.failNext("POST", QStringLiteral("messages"),
                     FakeSharingService::error(503, QStringLiteral("unavailable")));
    // The creation fails, so this send stays pending, and its message never reached the service.
    run(a->send(file(QStringLiteral("c.bin"), "cancel me"), *b->profile()));
    ASSERT_EQ(a->pendingTransfers().size(), 1);
    const PendingShare pending = a->pendingTransfers()[0];

    service.failNext("DELETE", QStringLiteral("messages/([^/]+)"),
                     FakeSharingService::error(503, QStringLiteral("unavailable")));
    // Cleared so the check below sees the cancel's own error.
    a->setError(std::nullopt);
    // The DELETE is answered with 503, so the cancel fails and the transfer stays.
    run(a->cancelTransfer(pending));
    EXPECT_TRUE(a->error());
    EXPECT_EQ(a->pendingTransfers().size(), 1);

    a->setError(std::nullopt);
    // This DELETE reaches the service, which never had the message; its 404 counts as gone.
    run(a->cancelTransfer(pending));
    EXPECT_FALSE(a->error()) << a->error().value_or("").toStdString();
    EXPECT_TRUE(a->pendingTransfers().isEmpty());
    EXPECT_TRUE(outgoing(a).isEmpty());

    // While the model is busy nothing is removed and nothing is said.
    const SharingMessage message = sendToB(QStringLiteral("d.txt"), "keep");
    // B downloads first, so there is a saved copy to keep or remove.
    ASSERT_TRUE(run(b->download(message)));
    ASSERT_EQ(b->savedFiles().size(), 1);
    // Passing false takes the busy flag.
    b->publicLinkSession(false);
    service.clearRequests();
    // Both calls do nothing while the flag is held: no request, and the copy is still listed.
    run(b->deleteMessage(message));
    b->removeDownload(b->savedFiles()[0]);
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_EQ(b->savedFiles().size(), 1);
    // Releases the flag so the calls below run.
    b->clearBusy();

    // Deleting the message leaves the downloaded copy.
    run(b->deleteMessage(message));
    // The message is gone from the service and from B's inbox, while the local copy stays.
    EXPECT_FALSE(service.message(message.id));
    EXPECT_TRUE(b->inbox().isEmpty());
    ASSERT_EQ(b->savedFiles().size(), 1);

    // A copy of the saved entry whose id climbs two folders up, toward A's root.
    LocalSharedFile notAnId = b->savedFiles()[0];
    notAnId.id = QStringLiteral("../../A");
    // removeDownload refuses it: B's copy stays listed and A's folder still exists.
    b->removeDownload(notAnId);
    EXPECT_EQ(b->savedFiles().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(a.root));

    // With the real entry, the whole download folder and its record disappear.
    b->removeDownload(b->savedFiles()[0]);
    EXPECT_TRUE(b->savedFiles().isEmpty());
    EXPECT_FALSE(b->downloads().contains(message.id));
    EXPECT_FALSE(QFileInfo::exists(b.root + "/Downloads/" + message.id));
}

TEST_F(SharingTransfersTest, PublicLinkSessionTakesTheBusyFlagAndKeepsItsKey)
{
    // Runs the call and returns the message of any AppError it throws, or an empty string, so a
    // refusal can be compared by its text.
    const auto refusal = [](const std::function<void()> &call) {
        try {
            call();
        } catch (const AppError &error) {
            return error.message();
        }
        return QString();
    };
    // true asks for a session and takes the busy flag.
    auto first = a->publicLinkSession(true);
    ASSERT_TRUE(first);
    EXPECT_TRUE(a->isBusy());
    EXPECT_EQ(first->ownerID, a->profile()->id);
    EXPECT_EQ(first->api.token(), a.store.load()->token);
    // The local key is derived with HKDF-SHA256 from A's stored private key, A's profile id and a
    // fixed label, 32 bytes long; it depends only on the stored identity, which is why it survives
    // a restart.
    EXPECT_EQ(first->localKey,
              crypto::hkdfSha256(a.store.load()->privateKey.bytes(), a->profile()->id.toUtf8(),
                                 "wrenmantle-local-links-v1", 32));
    // A second request while the flag is held is refused.
    EXPECT_EQ(refusal([&] { a->publicLinkSession(true); }),
              QStringLiteral("请先等待当前传输完成。"));
    // The current session is there while the flag is held, without touching it.
    ASSERT_TRUE(a->currentPublicLinkSession());
    // currentPublicLinkSession() returns the session without taking or releasing the flag.
    EXPECT_EQ(a->currentPublicLinkSession()->localKey, first->localKey);
    EXPECT_TRUE(a->isBusy());
    a->clearBusy();
    EXPECT_FALSE(a->isBusy());

    // The same key after a restart; another identity has another one.
    open(a);
    // A new model over the same folder derives the same key, while B's identity gives a different
    // one.
    EXPECT_EQ(a->currentPublicLinkSession()->localKey, first->localKey);
    EXPECT_NE(b->currentPublicLinkSession()->localKey, first->localKey);

    // Without an account: false still takes the flag, true is refused and leaves it clear.
    Side none;
    // A third side with a folder but no prepared identity.
    none.root = dir->filePath(QStringLiteral("C/Sharing"));
    open(none);
    // true is refused with the no-account message, and the flag stays clear.
    EXPECT_EQ(refusal([&] { none->publicLinkSession(true); }), QStringLiteral("请先创建分享账户。"));
    EXPECT_FALSE(none->isBusy());
    EXPECT_FALSE(none->currentPublicLinkSession());
    // false returns no session yet still holds the flag.
    EXPECT_FALSE(none->publicLinkSession(false));
    EXPECT_TRUE(none->isBusy());
    run(none->send(file(QStringLiteral("x"), "x"), *b->profile())); // busy: nothing at all
    // The busy send sets no error.
    EXPECT_FALSE(none->error());
    none->clearBusy();

    // Measuring storage runs once the flag is released, and the downloaded total is never
    // negative.
    const LocalStorageUsage usage = run(a->measureStorageUsage());
    EXPECT_GE(usage.downloadedBytes, 0);
    // clearCaches() reports 0 for A and leaves the flag clear.
    EXPECT_EQ(run(a->clearCaches()), 0);
    EXPECT_FALSE(a->isBusy());
}

TEST_F(SharingTransfersTest, CancellingBetweenChunksKeepsWhatIsDone)
{
    const QByteArray bytes = pattern(10 * MiB, 13);
    // The text a cancelled operation leaves, taken from CancellationError so it is not written out
    // here.
    const QString cancelled = CancellationError().description();

    // The send is cancelled while chunk 0 is on its way: chunk 0 arrives, nothing after it.
    CancellationToken stopSending;
    // The observer runs for each recorded request; the token is cancelled as soon as chunk 0's
    // upload is seen, that upload still completes, and the send stops before chunk 1.
    service.setObserver([&](const RecordedRequest &request) {
        if (request.method == "PUT" && request.path().endsWith(u"/chunks/0"))
            stopSending.cancel();
    });
    run(a->send(file(QStringLiteral("c.bin"), bytes), *b->profile(), stopSending));
    EXPECT_EQ(a->error(), cancelled);
    // Only chunk 0 was uploaded.
    EXPECT_EQ(chunkRequests("PUT").size(), 1);
    ASSERT_EQ(a->pendingTransfers().size(), 1);
    // No commit was made, so the message never became ready.
    EXPECT_TRUE(service.requestsTo("POST", "messages/" + a->pendingTransfers()[0].id + "/commit")
                    .isEmpty());
    // The observer is removed so the resume is not cancelled too.
    service.setObserver({});
    service.clearRequests();
    run(a->resume(a->pendingTransfers()[0]));
    EXPECT_FALSE(a->error()) << a->error().value_or("").toStdString();
    // The resume uploads chunks 1 and 2, starting at 1.
    ASSERT_EQ(chunkRequests("PUT").size(), 2);
    EXPECT_EQ(chunkIndex(chunkRequests("PUT")[0]), 1);

    // The download is cancelled while chunk 1 is fetched: the next call starts at chunk 2.
    run(b->refresh());
    ASSERT_EQ(b->inbox().size(), 1);
    const SharingMessage message = b->inbox()[0];
    CancellationToken stopReceiving;
    // Cancels as soon as chunk 1's download is seen.
    service.setObserver([&](const RecordedRequest &request) {
        if (request.method == "GET" && request.path().endsWith(u"/chunks/1"))
            stopReceiving.cancel();
    });
    EXPECT_FALSE(run(b->download(message, stopReceiving)));
    EXPECT_EQ(b->error(), cancelled);
    const QString folder = b.root + "/Downloads/" + message.id;
    // Chunk 1, already in flight, is still written and checkpointed, so two chunks are done.
    EXPECT_EQ(json::decodeObject(readAll(folder + "/partial-state.json"))["completedChunks"].toInteger(), 2);
    service.setObserver({});
    service.clearRequests();
    const auto saved = run(b->download(message));
    ASSERT_TRUE(saved);
    // Only chunk 2 is fetched to finish.
    ASSERT_EQ(chunkRequests("GET").size(), 1);
    EXPECT_EQ(chunkIndex(chunkRequests("GET")[0]), 2);
    EXPECT_EQ(readAll(*saved), bytes);
}

TEST_F(SharingTransfersTest, TheCheckpointDecidesWhereADownloadContinues)
{
    const QByteArray bytes = pattern(10 * MiB, 17);
    const SharingMessage message = sendToB(QStringLiteral("c.bin"), bytes);
    const QString folder = b.root + "/Downloads/" + message.id;
    const QString partial = folder + "/.partial";
    const QString state = folder + "/partial-state.json";
    // The indices of the chunk downloads, in request order.
    const auto fetched = [&] {
        QList<qint64> indices;
        for (const RecordedRequest &request : chunkRequests("GET"))
            indices.append(chunkIndex(request));
        return indices;
    };
    // Resets to a known state for each case: the download folder is wiped, chunk 2 fails, and the
    // download stops with exactly 8 MiB (chunks 0 and 1) in the partial file.
    const auto breakAtChunkTwo = [&] {
        QDir(folder).removeRecursively();
        service.failChunk("GET", 2, FakeSharingService::error(503, QStringLiteral("unavailable")));
        ASSERT_FALSE(run(b->download(message)));
        ASSERT_EQ(sizeOf(partial), 8 * MiB);
    };
    // Each case damages the stopped download differently and lists the chunks the next download
    // must fetch.
    const struct {
        const char *what;
        std::function<void()> change;
        QList<qint64> expected;
    } cases[] = {
        {"a half-written chunk after the checkpoint is cut off",
         [&] {
             QFile file(partial);
             ASSERT_TRUE(file.open(QIODevice::Append));
             // 1000 stray bytes after the 8 MiB the checkpoint covers, as if chunk 2 had been cut
             // off part-way; the checkpoint still holds, so they are cut away and only chunk 2 is
             // fetched.
             file.write(QByteArray(1000, 'x'));
         },
         {2}},
        {"a partial file shorter than the checkpoint claims starts over",
         [&] { ASSERT_TRUE(QFile::resize(partial, 4 * MiB)); },
         {0, 1, 2}},
        {"a checkpoint of another message version starts over",
         [&] {
             QJsonObject object = json::decodeObject(readAll(state));
             // The fingerprint of an unrelated string, so the checkpoint no longer matches this
             // message.
             object["fingerprint"] = SharingCrypto::sha256Hex("other");
             fileio::writeAtomically(state, json::encode(object));
         },
         {0, 1, 2}},
    };
    for (const auto &c : cases) {
        // Each case starts from the same broken download.
        breakAtChunkTwo();
        c.change();
        service.clearRequests();
        const auto saved = run(b->download(message));
        ASSERT_TRUE(saved) << c.what;
        EXPECT_EQ(fetched(), c.expected) << c.what;
        EXPECT_EQ(readAll(*saved), bytes) << c.what;
    }

    // Every chunk on disk but not yet moved (quit before the move): finished without a request.
    const QString finished = folder + "/Files/c.bin";
    // The finished 10 MiB file is moved back to .partial and its record is deleted; the checkpoint
    // from the last download still counts all three chunks.
    ASSERT_TRUE(QFile::rename(finished, partial));
    ASSERT_TRUE(QFile::remove(folder + "/download.json"));
    service.clearRequests();
    b->setError(std::nullopt);
    // The download moves the partial file into Files without a request and writes download.json
    // again.
    EXPECT_EQ(run(b->download(message)), finished);
    EXPECT_TRUE(fetched().isEmpty());
    EXPECT_EQ(readAll(finished), bytes);
    EXPECT_TRUE(QFileInfo::exists(folder + "/download.json"));
}

TEST(SharingFreeSpace, ThirtyTwoMebibytesAreKeptFreeAndAnUnknownFigurePasses)
{
    const qint64 margin = 32 * MiB;
    // Each case gives the bytes to write, the reported free space (empty when unknown) and whether
    // the check passes. Space must be at least bytes + 32 MiB: 100 bytes fit with 100 + margin but
    // not with 99 + margin, a zero-byte file still needs the margin itself, and an unknown figure
    // passes.
    const struct {
        qint64 bytes;
        std::optional<qint64> available;
        bool fits;
    } cases[] = {{100, std::nullopt, true},
                 {100, 100 + margin, true},
                 {100, 99 + margin, false},
                 {0, margin, true},
                 {0, margin - 1, false}};
    for (const auto &c : cases) {
        bool fits = true;
        try {
            // Returns normally when the bytes fit; otherwise it throws an AppError with the
            // not-enough-space message.
            SharingFiles::ensureFreeSpace(c.bytes, c.available);
        } catch (const AppError &error) {
            fits = false;
            EXPECT_EQ(error.message(), QStringLiteral("本机空间不足，请先清理已下载文件。"));
        }
        // On failure, prints the bytes and the available figure, with -1 standing for an unknown
        // one.
        EXPECT_EQ(fits, c.fits) << c.bytes << " " << c.available.value_or(-1);
    }
}
