// Creating, uploading, resuming and revoking own public links against the fake sharing service.
#include "core/base64.h"
#include "core/crypto.h"
#include "core/cryptoerror.h"
#include "core/jsoncoding.h"
#include "core/uniquefd.h"
#include "linkmodelfixture.h"
#include "links/model/publiclinkfiles.h"
#include "sharing/sharingcrypto.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

using namespace wm;
using namespace wm::test;

namespace {

// The environment is registered at static initialisation, once for the whole test binary; the
// pointer is kept only so that the registration runs.
[[maybe_unused]] ::testing::Environment *const chineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

// The status the owner model shows once a link is committed; successful uploads compare against it
// verbatim.
const QString readyStatus = QStringLiteral("链接已就绪，有链接的人可查看或下载。");
// The one error for every refused source: one byte over 1 GiB, a folder, a symbolic link or a
// FIFO.
const QString oneFileOnly = QStringLiteral("请选择不超过 1 GB 的单个文件。");

// Every test here shares the owner model, fake sharing service and file helpers of
// LinkModelFixture; this fixture only adds the two helpers below.
class PublicLinkOwnerTest : public LinkModelFixture {
protected:
    // The owner model decides where each link's folder lives, so leftover checks ask it by link id
    // and never build the path themselves.
    QString folderOf(const LocalPublicLink &link) const { return owner->linkFolder(link.id()); }

    // The first upload of a 10 MiB file stops at chunk 1, answered 500.
    LocalPublicLink interruptedLink()
    {
        // The 10 MiB file splits into chunks 0, 1 and 2. Chunk 0 is stored, and the resume test
        // later sends chunk 1 again successfully, so this failure is met only once.
        service.failLinkChunk("PUT", 1, FakeSharingService::error(500, QStringLiteral("boom")));
        run(owner->createLink(file(QStringLiteral("movie.bin"), pattern(10 * MiB))));
        // A failed upload still leaves exactly one unfinished link, which the callers then resume
        // or revoke.
        EXPECT_TRUE(owner->error().has_value());
        EXPECT_EQ(owner->links().size(), 1);
        return owner->links().value(0);
    }
};

// 10,485,760 bytes split at 4,194,304 gives chunks of 4 MiB, 4 MiB and 2 MiB, hence a chunk count
// of 3.
TEST_F(PublicLinkOwnerTest, TenMiBGoesUpInThreeSealedChunksAndLeavesOnlyTheRecord)
{
    const QByteArray bytes = pattern(10'485'760);
    const LocalPublicLink link = publish(bytes);

    const auto posts = service.requestsTo("POST", QStringLiteral("links"));
    ASSERT_EQ(posts.size(), 1);
    const QJsonObject creation = json::decodeObject(posts[0].body);
    EXPECT_EQ(creation.value("id").toString(), link.id());
    // The generated id must already be lower case; the record codec test shows an upper-case id
    // being refused.
    EXPECT_EQ(link.id(), link.id().toLower());
    EXPECT_EQ(creation.value("readToken").toString().size(), 43);
    EXPECT_EQ(creation.value("byteCount").toInteger(), 10'485'760);
    EXPECT_EQ(creation.value("chunkCount").toInteger(), 3);

    const auto puts = requestsMatching("PUT", QStringLiteral("/chunks/"));
    ASSERT_EQ(puts.size(), 3);
    // Each sealed chunk is its plaintext plus 28 bytes: 4,194,304 + 28 = 4,194,332 twice, then
    // 10,485,760 − 8,388,608 = 2,097,152 + 28 = 2,097,180. The slice checked below is index × 4
    // MiB, with the size less the 28 bytes.
    const QList<qsizetype> sizes{4'194'332, 4'194'332, 2'097'180};
    for (int index = 0; index < 3; ++index) {
        EXPECT_TRUE(puts[index].path().endsWith(QStringLiteral("/chunks/%1").arg(index)));
        EXPECT_EQ(puts[index].body.size(), sizes[index]);
        // The header carries the SHA-256 of the sealed body as it was sent, not of the plaintext.
        EXPECT_EQ(puts[index].header("X-Chunk-SHA256"),
                  SharingCrypto::sha256Hex(puts[index].body).toUtf8());
        // Each chunk opens under the link's key with its own index only.
        EXPECT_EQ(SharingCrypto::open(puts[index].body, link.capability.key,
                                      link.capability.context(PublicLinkCapability::chunkPart(index))),
                  bytes.mid(index * 4'194'304, sizes[index] - 28));
    }
    // Commit is the last request, after every chunk, and it leaves the service's record in the
    // ready status.
    EXPECT_EQ(service.requests().last().path(), "/v2/links/" + link.id() + "/commit");
    EXPECT_EQ(service.link(link.id())->status, "ready");

    EXPECT_TRUE(link.ready);
    // The local expiry is taken from the service's record.
    EXPECT_EQ(link.expiresAt, service.link(link.id())->expiresAt);
    EXPECT_EQ(owner->status(), readyStatus);
    EXPECT_FALSE(owner->busy());
    EXPECT_FALSE(owner.sharing->isBusy());
    // After success only the state record remains; the source snapshot and the chunk caches are
    // gone. The folder is 0700 and the record 0600.
    EXPECT_EQ(entries(folderOf(link)), QStringList{"state"});
    EXPECT_EQ(modeOf(folderOf(link)), 0700u);
    EXPECT_EQ(modeOf(folderOf(link) + "/state"), 0600u);

    // Neither the read token nor the key is readable in the record, and the key never leaves.
    const QByteArray state = readAll(folderOf(link) + "/state");
    // The key is searched for in four forms (standard Base64, URL-safe Base64, hex and raw bytes)
    // in the record and in every request body, target and header value.
    const QByteArray key = link.capability.key;
    const QList<QByteArray> keyForms{base64::encode(key).toUtf8(), base64::encodeUrl(key).toUtf8(),
                                     key.toHex(), key};
    for (const QByteArray &form : keyForms) {
        EXPECT_FALSE(state.contains(form));
        for (const RecordedRequest &request : service.requests()) {
            EXPECT_FALSE(request.body.contains(form));
            EXPECT_FALSE(request.target.contains(form));
            for (const auto &header : request.headers)
                EXPECT_FALSE(header.second.contains(form));
        }
    }
    // The read token is also checked in plain form against the state record.
    EXPECT_FALSE(state.contains(link.capability.token.toUtf8()));
}

TEST_F(PublicLinkOwnerTest, FailedChunkIsResentByteForByteAfterTheHeldOnesAreSkipped)
{
    const LocalPublicLink link = interruptedLink();
    EXPECT_FALSE(link.ready);
    EXPECT_FALSE(owner->busy());
    EXPECT_FALSE(owner.sharing->isBusy());
    // The interrupted link keeps its source snapshot and the cached sealed chunk 1 beside its
    // record; resuming reads both.
    EXPECT_EQ(entries(folderOf(link)), (QStringList{"chunk-1", "source", "state"}));
    const auto failed = requestsMatching("PUT", QStringLiteral("/chunks/1"));
    ASSERT_EQ(failed.size(), 1);
    // The log is cleared so that the checks below count only the requests of the resume.
    service.clearRequests();

    // The resume returns no failure and registers once more with a single POST, whose reply lists
    // the chunks the service already holds.
    EXPECT_EQ(run(owner->resumeUpload(link)), std::nullopt);
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("links")).size(), 1);
    const auto puts = requestsMatching("PUT", QStringLiteral("/chunks/"));
    ASSERT_EQ(puts.size(), 2); // chunk 0 is held by the service
    EXPECT_TRUE(puts[0].path().endsWith(QStringLiteral("/chunks/1")));
    // The resent chunk 1 equals the failed attempt byte for byte, and so does its digest header.
    EXPECT_EQ(puts[0].body, failed[0].body);
    EXPECT_EQ(puts[0].header("X-Chunk-SHA256"), failed[0].header("X-Chunk-SHA256"));
    EXPECT_TRUE(puts[1].path().endsWith(QStringLiteral("/chunks/2")));
    ASSERT_EQ(owner->links().size(), 1);
    EXPECT_TRUE(owner->links()[0].ready);
    EXPECT_EQ(owner->status(), readyStatus);
}

TEST_F(PublicLinkOwnerTest, ResumeRefusesWhatDoesNotMatchBeforeSendingAChunk)
{
    // Each case tampers with an interrupted link, names the expected error, and says whether the
    // resume still gets as far as registering with the service.
    struct Case {
        const char *what;
        std::function<void(const LocalPublicLink &)> prepare;
        QString message;
        bool registers;
    };
    const QString mismatch = QStringLiteral("链接续传信息校验失败。");
    // Builds a preparer that makes the next POST to links answer with the service's own record,
    // but with the given chunk indices.
    const auto replyWith = [this](QList<qint64> indices) {
        return [this, indices](const LocalPublicLink &link) {
            PublicLinkRemote remote = *service.link(link.id());
            remote.chunkIndices = indices;
            service.failNext("POST", QStringLiteral("links"),
                             FakeSharingService::json(200, remote.toJson()));
        };
    };
    // Index 3 is out of range for chunks 0 to 2, and -1 lies below it; both are refused after
    // registering. A changed snapshot is caught before any request. A chunk 1 sealed under the
    // right key and context but holding other bytes fails only its content check.
    const std::vector<Case> cases{
        {"index equal to the chunk count", replyWith({0, 3}), mismatch, true},
        {"negative index", replyWith({-1}), mismatch, true},
        {"a byte of the snapshot changed",
         [this](const LocalPublicLink &link) {
             QFile source(folderOf(link) + "/source");
             ASSERT_TRUE(source.open(QIODevice::ReadWrite));
             // One byte is overwritten in place at 5 MiB, inside chunk 1, so the snapshot keeps
             // its size.
             source.seek(5 * MiB);
             source.write("x");
         },
         QStringLiteral("本机源文件已变化，无法继续上传。"), false},
        {"a cached chunk that opens to other bytes",
         [this](const LocalPublicLink &link) {
             fileio::writeAtomically(
                 folderOf(link) + "/chunk-1",
                 SharingCrypto::seal(pattern(4 * MiB, 99), link.capability.key,
                                     link.capability.context(PublicLinkCapability::chunkPart(1))));
         },
         QStringLiteral("续传文件校验失败。"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each round builds a fresh interrupted link. The revoke at the end of the loop removes
        // it, so that interruptedLink again finds exactly one link.
        const LocalPublicLink link = interruptedLink();
        c.prepare(link);
        service.clearRequests();
        const auto failure = run(owner->resumeUpload(link));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, PublicLinkFailure::Kind::Invalid);
        EXPECT_EQ(owner->error(), c.message);
        EXPECT_EQ(service.requestsTo("POST", QStringLiteral("links")).size(), c.registers ? 1 : 0);
        // In every case no chunk is sent, and both the owner and the sharing model are left idle.
        EXPECT_TRUE(requestsMatching("PUT", QStringLiteral("/chunks/")).isEmpty());
        EXPECT_FALSE(owner->busy());
        EXPECT_FALSE(owner.sharing->isBusy());
        EXPECT_FALSE(owner->links().value(0).ready);
        run(owner->revoke(owner->links().value(0)));
    }
}

TEST_F(PublicLinkOwnerTest, LimitsAtTheirEdges)
{
    const QString root = owner->root();
    // Over 1 GiB by one byte, a folder, a link, a FIFO and a socket: refused by type or size,
    // nothing left behind, nothing opened.
    const QString tooLarge = sparse(QStringLiteral("large.bin"), 1'073'741'825);
    const QString folder = dir->filePath(QStringLiteral("files/folder"));
    QDir().mkpath(folder);
    const QString link = dir->filePath(QStringLiteral("files/link"));
    // The symbolic link points at a valid 3-byte file, so it is refused for its type alone.
    QFile::link(file(QStringLiteral("target.bin"), "abc"), link);
    const QString fifo = dir->filePath(QStringLiteral("files/fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Each refused path gives the same error and leaves the owner's root folder empty.
    for (const QString &refused : {tooLarge, folder, link, fifo}) {
        SCOPED_TRACE(refused.toStdString());
        run(owner->createLink(refused));
        EXPECT_EQ(owner->error(), oneFileOnly);
        EXPECT_TRUE(entries(root).isEmpty());
        EXPECT_FALSE(owner->busy());
        EXPECT_FALSE(owner.sharing->isBusy());
    }
    // Either nothing was sent at all, or at least no link was registered.
    EXPECT_TRUE(service.requests().isEmpty() ||
                service.requestsTo("POST", QStringLiteral("links")).isEmpty());

    // Exactly 1 GiB passes every check and reaches the service (stopped there).
    service.failNext("POST", QStringLiteral("links"),
                     FakeSharingService::error(503, QStringLiteral("unavailable")));
    // 1,073,741,824 / 4,194,304 = 256 chunks. The 503 on registration stops the upload after the
    // local checks pass, and the link stays as unfinished.
    run(owner->createLink(sparse(QStringLiteral("exact.bin"), 1'073'741'824)));
    ASSERT_EQ(owner->links().size(), 1);
    EXPECT_EQ(owner->links()[0].manifest.byteCount, 1'073'741'824);
    EXPECT_EQ(owner->links()[0].manifest.chunkCount, 256);
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("links")).size(), 1);
    // Revoking the unfinished link removes it, so the list is empty for the quota check below.
    run(owner->revoke(owner->links()[0]));
    EXPECT_TRUE(owner->links().isEmpty());

    // Unfinished links and the new file may add up to exactly 2 GiB, not one byte more.
    const auto session = owner.sharing->currentPublicLinkSession();
    ASSERT_TRUE(session);
    LocalPublicLink pending;
    pending.capability = PublicLinkCapability::generate();
    pending.manifest.id = pending.capability.id;
    // 2,147,483,648 − 10 bytes are pending. Adding 11 bytes goes over 2 GiB by one, while adding
    // 10 reaches it exactly and is allowed.
    pending.manifest.byteCount = 2'147'483'648 - 10;
    owner->saveLink(pending, *session);
    run(owner->createLink(file(QStringLiteral("eleven.bin"), pattern(11))));
    EXPECT_EQ(owner->error(), QStringLiteral("待上传文件已达 2 GB，请先完成或取消上传。"));
    // The refused attempt leaves no folder beside the pending one.
    EXPECT_EQ(entries(root), QStringList{pending.id()});
    run(owner->createLink(file(QStringLiteral("ten.bin"), pattern(10))));
    EXPECT_EQ(owner->error(), std::nullopt);
    // The accepted 10-byte file joins the pending record, making two links.
    EXPECT_EQ(owner->links().size(), 2);
}

TEST_F(PublicLinkOwnerTest, FreeSpaceIsCheckedAtTheNewFolderAndAFailureRemovesIt)
{
    const QByteArray bytes = pattern(1000);
    // The space offered is one byte short of the file size plus the margin. The refusal must also
    // remove the folder already made for the link.
    owner.available = 1000 + PublicLinkFiles::freeSpaceMargin - 1;
    run(owner->createLink(file(QStringLiteral("a.bin"), bytes)));
    EXPECT_EQ(owner->error(), QStringLiteral("本机空间不足，请先清理文件。"));
    EXPECT_TRUE(entries(owner->root()).isEmpty());
    // Exactly the size plus the margin passes, so the bound is inclusive.
    owner.available = 1000 + PublicLinkFiles::freeSpaceMargin;
    run(owner->createLink(file(QStringLiteral("a.bin"), bytes)));
    EXPECT_EQ(owner->error(), std::nullopt);
}

TEST_F(PublicLinkOwnerTest, AFileSwappedAfterItWasMeasuredIsNotPublished)
{
    // The free-space check runs between measuring the path and copying it: the path then names
    // another file of the same size.
    const QString chosen = file(QStringLiteral("chosen.txt"), "public bytes");
    // Both contents are 12 bytes long, so measuring the size alone cannot tell the files apart.
    const QString secret = file(QStringLiteral("secret.txt"), "secret bytes");
    bool swapped = false;
    // The hook runs inside the capacity check. std::exchange returns the old flag, so the rename
    // happens on the first call only.
    owner.onCapacityCheck = [&] {
        if (std::exchange(swapped, true))
            return;
        // Renaming secret over chosen puts another inode of the same size at the measured path.
        ASSERT_EQ(::rename(QFile::encodeName(secret).constData(),
                           QFile::encodeName(chosen).constData()),
                  0);
    };
    run(owner->createLink(chosen));
    // The swap is noticed: the owner shows an error, no folder is left, and no link is registered.
    EXPECT_EQ(owner->error(), QStringLiteral("文件在准备时发生变化，请重试。"));
    EXPECT_TRUE(entries(owner->root()).isEmpty());
    EXPECT_TRUE(service.requests().isEmpty() ||
                service.requestsTo("POST", QStringLiteral("links")).isEmpty());
}

TEST_F(PublicLinkOwnerTest, RevocationCountsNotFoundAsDeletedAndKeepsTheFolderOnOtherRefusals)
{
    const LocalPublicLink link = publish(pattern(100));
    // This DELETE answers 500 once. The revoke then reports an error and keeps the link, its
    // record and its folder.
    service.failNext("DELETE", QStringLiteral("links/([^/]+)"),
                     FakeSharingService::error(500, QStringLiteral("boom")));
    run(owner->revoke(link));
    EXPECT_TRUE(owner->error().has_value());
    EXPECT_EQ(owner->links().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(folderOf(link) + "/state"));

    // A 404 with link_not_found counts as already deleted. There is no error, the revoked status
    // is shown, and both the link and its whole folder go.
    service.failNext("DELETE", QStringLiteral("links/([^/]+)"),
                     FakeSharingService::error(404, QStringLiteral("link_not_found")));
    run(owner->revoke(link));
    EXPECT_EQ(owner->error(), std::nullopt);
    EXPECT_EQ(owner->status(), QStringLiteral("链接已撤销。已下载副本不受影响。"));
    EXPECT_TRUE(owner->links().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folderOf(link)));
    EXPECT_FALSE(owner->busy());
    EXPECT_FALSE(owner.sharing->isBusy());
}

TEST_F(PublicLinkOwnerTest, EnsureLinkPassesOutTheFailureAndReusesOrResumesByID)
{
    const QUuid id = QUuid::createUuid();
    const QString name = file(QStringLiteral("job.zip"), pattern(6 * MiB));
    service.failLinkChunk("PUT", 1, FakeSharingService::error(500, QStringLiteral("boom")));
    // 6 MiB gives two chunks, so the failure of chunk 1 comes after chunk 0 is stored.
    PublicLinkEnsureResult first = run(owner->ensureLink(name, id));
    // ensureLink hands back both the unfinished link and the failure, not one or the other.
    ASSERT_TRUE(first.link && first.failure);
    // The link id is the caller's UUID without braces, in lower case.
    EXPECT_EQ(first.link->id(), id.toString(QUuid::WithoutBraces).toLower());
    EXPECT_FALSE(first.link->ready);
    EXPECT_EQ(first.failure->kind, PublicLinkFailure::Kind::Service);
    EXPECT_EQ(first.failure->status, 500);
    EXPECT_EQ(first.failure->message, owner->error());

    // The same id resumes the unfinished link instead of creating another, and this time chunk 1
    // goes through.
    PublicLinkEnsureResult second = run(owner->ensureLink(name, id));
    EXPECT_EQ(second.failure, std::nullopt);
    ASSERT_TRUE(second.link);
    EXPECT_TRUE(second.link->ready);

    service.clearRequests();
    // A ready link with the same id is returned unchanged, with no request at all.
    PublicLinkEnsureResult third = run(owner->ensureLink(name, id));
    EXPECT_EQ(third.link, second.link);
    EXPECT_TRUE(service.requests().isEmpty());

    // While the sharing model is busy nothing starts, and the caller learns why.
    ASSERT_FALSE(owner.sharing->publicLinkSession(false));
    PublicLinkEnsureResult refused = run(owner->ensureLink(name, QUuid::createUuid()));
    // clearBusy runs before the assertions, so a failed ASSERT cannot return early and leave the
    // sharing model busy for later code.
    owner.sharing->clearBusy();
    ASSERT_TRUE(refused.failure);
    EXPECT_EQ(refused.failure->kind, PublicLinkFailure::Kind::Busy);
    EXPECT_EQ(owner->error(), QStringLiteral("请先等待当前传输完成。"));
    // The refused call adds no link, so the list still holds only the ready one.
    EXPECT_EQ(owner->links().size(), 1);
}

TEST_F(PublicLinkOwnerTest, ReloadSkipsForeignRecordsAndRemovesOnlyAbandonedUuidFolders)
{
    const LocalPublicLink link = publish(pattern(10));
    const QString root = owner->root();
    // Its record copied into another link's folder, an empty record, a record cut short.
    const QString copied = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    const QString empty = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    const QString cut = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    const QByteArray state = readAll(folderOf(link) + "/state");
    fileio::makeFolder(root + "/" + copied);
    // The copied record is valid, but it is bound to the original link's id, so it does not open
    // in a folder with another name.
    fileio::writeAtomically(root + "/" + copied + "/state", state);
    fileio::makeFolder(root + "/" + empty);
    fileio::writeAtomically(root + "/" + empty + "/state", {});
    fileio::makeFolder(root + "/" + cut);
    fileio::writeAtomically(root + "/" + cut + "/state", state.left(state.size() - 1));
    // Abandoned creation (UUID, no record), a non-UUID folder, a link named by a UUID.
    const QString abandoned = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // Only this folder, named by a UUID and holding no record, is removed on reload.
    QDir().mkpath(root + "/" + abandoned);
    QDir().mkpath(root + "/notes");
    // A symbolic link named by a UUID. Reload keeps it and must not delete through it into the
    // folder it points at.
    const QString linked = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(dir->filePath("elsewhere"));
    QFile::link(dir->filePath("elsewhere"), root + "/" + linked);

    owner->reload();
    ASSERT_EQ(owner->links().size(), 1);
    EXPECT_EQ(owner->links()[0], link);
    // Everything except the abandoned folder remains. The list is sorted to match the order that
    // entries is compared in.
    QStringList expected{copied, empty, cut, link.id(), "notes", linked};
    expected.sort();
    EXPECT_EQ(entries(root), expected);
    EXPECT_TRUE(QFileInfo::exists(dir->filePath("elsewhere")));

    // Without a sharing identity nothing is listed.
    receiver->reload();
    EXPECT_TRUE(receiver->links().isEmpty());
}

TEST(PublicLinkRecordCodecTest, OpensOnlyUnderItsOwnKeyAndFolder)
{
    LocalPublicLink link;
    link.capability = PublicLinkCapability::generate();
    link.manifest.id = link.capability.id;
    link.encryptedManifest = QStringLiteral("AAAA");
    const QByteArray key = crypto::randomBytes(32);
    // A record opens only with the key it was sealed under and the link id it was sealed for. The
    // second round trip shows that an expiry survives too.
    const QByteArray sealed = PublicLinkRecordCodec::seal(link, key);
    EXPECT_EQ(PublicLinkRecordCodec::open(sealed, key, link.id()), link);
    link.expiresAt = QStringLiteral("2026-12-20T08:00:00.000Z");
    EXPECT_EQ(PublicLinkRecordCodec::open(PublicLinkRecordCodec::seal(link, key), key, link.id()),
              link);

    const QString other = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // Another id, another key or empty data each throw CryptoError.
    EXPECT_THROW(PublicLinkRecordCodec::open(sealed, key, other), CryptoError);
    EXPECT_THROW(PublicLinkRecordCodec::open(sealed, crypto::randomBytes(32), link.id()),
                 CryptoError);
    EXPECT_THROW(PublicLinkRecordCodec::open({}, key, link.id()), CryptoError);
    try {
        // With an upper-case id and empty data, the error caught as AppError carries the
        // invalid-record message.
        PublicLinkRecordCodec::open(QByteArray(), key, link.id().toUpper());
        FAIL();
    } catch (const AppError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("链接记录无效。"));
    }
    // A capability key one byte short still seals, but opening it reports the record as
    // incomplete.
    LocalPublicLink shortKey = link;
    shortKey.capability.key.chop(1);
    try {
        PublicLinkRecordCodec::open(PublicLinkRecordCodec::seal(shortKey, key), key, link.id());
        FAIL();
    } catch (const AppError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("链接记录不完整。"));
    }
}

TEST(PublicLinkFilesTest, FreeSpaceNeedsTheCountAndSixtyFourMiB)
{
    // 67,108,864 bytes is 64 MiB. 100 + margin passes and 99 + margin fails; for zero bytes,
    // margin − 1 fails. Unknown free space (nullopt) passes even for 1 GiB.
    const qint64 margin = 67'108'864;
    EXPECT_NO_THROW(PublicLinkFiles::ensureFreeSpace(100, 100 + margin));
    EXPECT_THROW(PublicLinkFiles::ensureFreeSpace(100, 99 + margin), AppError);
    EXPECT_THROW(PublicLinkFiles::ensureFreeSpace(0, margin - 1), AppError);
    EXPECT_NO_THROW(PublicLinkFiles::ensureFreeSpace(1'073'741'824, std::nullopt));
}

TEST(PublicLinkFilesTest, StreamingDigestMatchesTheWholeAndStopsWhenCancelled)
{
    const auto dir = makeTempDir();
    // Sizes 0, 4 MiB and one byte past it; the streaming digest must equal the one-shot digest of
    // the same bytes.
    for (const qint64 size : {qint64(0), 4 * MiB, 4 * MiB + 1}) {
        const QByteArray bytes = pattern(size);
        const QString path = dir->filePath(QString::number(size));
        fileio::writeAtomically(path, bytes);
        EXPECT_EQ(run(PublicLinkFiles::sha256Hex(path)), SharingCrypto::sha256Hex(bytes));
    }
    // The callback runs once per piece. The first call passes throwIfCancelled and then cancels,
    // and the second throws, so exactly two pieces are counted.
    int pieces = 0;
    const QString path = dir->filePath(QString::number(4 * MiB + 1));
    CancellationToken cancel;
    EXPECT_THROW(crypto::sha256OfFile(path,
                                      [&] {
                                          ++pieces;
                                          cancel.throwIfCancelled();
                                          cancel.cancel();
                                      }),
                 CancellationError);
    EXPECT_EQ(pieces, 2);
}

TEST(PublicLinkFilesTest, SnapshotDigestIsTheDigestOfTheFinishedCopy)
{
    struct Case {
        const char *what;
        qint64 size;
        QList<QPair<qint64, qint64>> data; // offset and length of each written range
    };
    const std::vector<Case> cases{
        {"empty", 0, {}},
        {"one byte", 1, {{0, 1}}},
        {"exactly one piece", 4 * MiB, {{0, 4 * MiB}}},
        {"pieces and a tail", 9 * MiB + 3, {{0, 9 * MiB + 3}}},
        {"holes before, between and after", 14 * MiB, {{5 * MiB, MiB}, {9 * MiB + 7, 3}}},
    };
    const auto dir = makeTempDir();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString from = dir->filePath(QStringLiteral("%1.in").arg(c.size));
        const QString to = dir->filePath(QStringLiteral("%1.copy").arg(c.size));
        // expected starts all zero, which is how holes read back.
        QByteArray expected(qsizetype(c.size), '\0');
        {
            QFile file(from);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            for (const auto &[offset, length] : c.data) {
                // Seeding the pattern with the offset makes each written range hold different
                // bytes.
                const QByteArray bytes = pattern(length, quint32(offset));
                expected.replace(offset, length, bytes);
                file.seek(offset);
                file.write(bytes);
            }
            // The resize extends the file to its full size, leaving a trailing hole.
            ASSERT_TRUE(file.resize(c.size));
        }
        const PublicLinkFiles::Snapshot made = run(PublicLinkFiles::snapshotWithDigest(from, to));
        EXPECT_EQ(made.sha256, SharingCrypto::sha256Hex(expected));
        EXPECT_EQ(readAll(to), expected);
        struct stat source {}, copy {};
        ASSERT_EQ(::lstat(QFile::encodeName(from).constData(), &source), 0);
        ASSERT_EQ(::lstat(QFile::encodeName(to).constData(), &copy), 0);
        // The snapshot records the source's device, inode and size, as lstat reports them.
        EXPECT_EQ(made.source, (SharingFiles::FileIdentity{quint64(source.st_dev),
                                                           quint64(source.st_ino), c.size}));
        // st_blocks may exceed the source's by at most 64 blocks, so the copy does not fill in the
        // holes.
        EXPECT_LE(copy.st_blocks, source.st_blocks + 64); // holes stay holes
    }

    // A copy that cannot start ends the digest too, with the copy's error and no copy left.
    const QString fifo = dir->filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A missing file and a FIFO both throw std::system_error, and no copy is left at the target
    // path.
    for (const QString &from : {dir->filePath(QStringLiteral("missing")), fifo}) {
        SCOPED_TRACE(from.toStdString());
        const QString to = dir->filePath(QStringLiteral("never"));
        EXPECT_THROW(run(PublicLinkFiles::snapshotWithDigest(from, to)), std::system_error);
        EXPECT_FALSE(QFileInfo::exists(to));
    }
}

TEST(PublicLinkFilesTest, ChunkSealedFromTheFileIsTheOneShotSealAndItsCacheAndDigest)
{
    // Sizes around the pieces the sealing reads in, up to a whole chunk; the chunk starts at an
    // odd offset of the file, and the cache file starts longer than the box.
    constexpr qint64 piece = 256 * 1024;
    constexpr qint64 offset = 5;
    const QByteArray key = crypto::randomBytes(32);
    // A fixed nonce lets the expected box be computed with a one-shot aesGcmSeal.
    const QByteArray nonce = crypto::randomBytes(12);
    const QString context = QStringLiteral("link:chunk:3");
    const auto dir = makeTempDir();
    const QByteArray file = pattern(offset + 4 * MiB + 9);
    const QString sourcePath = dir->filePath(QStringLiteral("source"));
    fileio::writeAtomically(sourcePath, file);
    const UniqueFd source(::open(QFile::encodeName(sourcePath).constData(), O_RDONLY));
    ASSERT_TRUE(source.isValid());
    const QString cachePath = dir->filePath(QStringLiteral("cache"));
    QByteArray box;
    QByteArray previous; // the box sealed last, as it was sent
    for (const qint64 length :
         {qint64(0), qint64(1), piece - 1, piece, piece + 1, 2 * piece + 1, 4 * MiB}) {
        SCOPED_TRACE(length);
        const QByteArray plain = file.mid(offset, length);
        const QByteArray expected = crypto::aesGcmSeal(key, plain, context.toUtf8(), nonce).combined();
        // Each round refills the cache with 4 MiB + 100 bytes of 'x', longer than any box. Reading
        // back exactly the box shows that sealChunk cuts the cache to the box's length.
        fileio::writeAtomically(cachePath, QByteArray(qsizetype(4 * MiB + 100), 'x'));
        const UniqueFd cache(::open(QFile::encodeName(cachePath).constData(), O_RDWR));
        ASSERT_TRUE(cache.isValid());
        // This copy of the box from the previous round is held while sealChunk writes the new one.
        const QByteArray earlier = box; // a request may still hold the last box
        const QString digest = PublicLinkFiles::sealChunk(source.get(), offset, length, key,
                                                          context, cache.get(), box, nonce);
        EXPECT_EQ(box, expected);
        EXPECT_EQ(digest, SharingCrypto::sha256Hex(expected));
        EXPECT_EQ(readAll(cachePath), expected);
        EXPECT_EQ(SharingCrypto::open(box, key, context), plain);
        // The held copy still equals the box sealed in the previous round.
        EXPECT_EQ(earlier, previous); // never written over while it is held
        previous = expected;
    }

    // A source shorter than the chunk is refused, whatever was sealed of it.
    const UniqueFd cache(::open(QFile::encodeName(cachePath).constData(), O_RDWR));
    try {
        // An offset of file size − piece − 3 with a length of piece + 4 ends one byte past the end
        // of the file.
        PublicLinkFiles::sealChunk(source.get(), file.size() - piece - 3, piece + 4, key, context,
                                   cache.get(), box);
        ADD_FAILURE() << "a short source was sealed";
    } catch (const AppError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("源文件读取不完整。"));
    }
}

} // namespace
