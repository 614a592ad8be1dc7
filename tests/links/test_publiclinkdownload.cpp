// Downloading a received public link on a second model without any sharing identity.
#include "core/apperror.h"
#include "core/base64.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "linkmodelfixture.h"
#include "links/model/linkstaging.h"
#include "links/model/publiclinkfiles.h"
#include "sharing/sharingcrypto.h"

#include <QSignalSpy>

using namespace wm;
using namespace wm::test;

namespace {

// Registered during static initialisation. The variable exists only so the registration runs,
// hence maybe_unused.
[[maybe_unused]] ::testing::Environment *const downloadChineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

// Status expected once a download has placed its file.
const QString finished = QStringLiteral("下载完成");
// Error expected when every chunk opens but the assembled file fails its whole-file check.
const QString wholeFileWrong = QStringLiteral("完整文件校验失败，请重新下载。");

// Helpers the tests below use to locate the receiver's download folder, read its chunk requests
// and write checkpoints in its format.
class PublicLinkDownloadTest : public LinkModelFixture {
protected:
    QString folderOf(const LocalPublicLink &link) const
    {
        return receiver->downloadFolder(link.id());
    }
    // The fingerprint a checkpoint must carry to count for this link: the SHA-256 of the decoded
    // encrypted manifest, matching the documented checkpoint.
    QString fingerprintOf(const LocalPublicLink &link) const
    {
        return SharingCrypto::sha256Hex(*base64::decodeStrict(link.encryptedManifest));
    }
    void download(const LocalPublicLink &link) { run(receiver->download(link.capability)); }
    // Chunk indices of the recorded GET requests, taken from the last path segment, in the order
    // they were sent.
    QList<qint64> chunkGets() const
    {
        QList<qint64> indices;
        for (const RecordedRequest &request : requestsMatching("GET", QStringLiteral("/chunks/")))
            indices.append(request.path().section(u'/', -1).toLongLong());
        return indices;
    }
    // makeFolder comes first because the download folder does not exist before the first download
    // of a link.
    void writeCheckpoint(const LocalPublicLink &link, const QByteArray &bytes)
    {
        fileio::makeFolder(folderOf(link));
        fileio::writeAtomically(folderOf(link) + "/checkpoint", bytes);
    }
    // Builds the same checkpoint JSON the download writes, from a fingerprint and a count of
    // complete chunks.
    QByteArray checkpoint(const QString &fingerprint, qint64 chunks) const
    {
        return json::encode(PublicLinkCheckpoint{fingerprint, chunks}.toJson());
    }
};

TEST_F(PublicLinkDownloadTest, ASecondModelWithoutAccountGetsTheSameBytes)
{
    // 10 MiB in 4 MiB chunks gives 3 chunks: 4, 4 and 2 MiB.
    const QByteArray bytes = pattern(10 * MiB);
    const LocalPublicLink link = publish(bytes, QStringLiteral("movie.mp4"));
    service.clearRequests();

    // The link goes through openIncoming as pasted text, and the parsed waiting capability is what
    // gets downloaded.
    receiver->openIncoming(link.capability.url().toString());
    ASSERT_EQ(receiver->incoming(), link.capability);
    run(receiver->download(*receiver->incoming()));

    // The receiver has no sharing profile, so the download relies on the link's capability alone.
    ASSERT_FALSE(receiver.sharing->profile());
    EXPECT_EQ(receiver->error(), std::nullopt);
    EXPECT_EQ(receiver->status(), finished);
    EXPECT_EQ(receiver->progress(), 1.0);
    EXPECT_FALSE(receiver->busy());
    EXPECT_FALSE(receiver.sharing->isBusy());
    const QString target = folderOf(link) + "/Files/movie.mp4";
    EXPECT_EQ(readAll(target), bytes);
    EXPECT_EQ(receiver->downloaded(), target);
    // Both the link folder and Files are private to the user (mode 0700).
    EXPECT_EQ(modeOf(folderOf(link)), 0700u);
    EXPECT_EQ(modeOf(folderOf(link) + "/Files"), 0700u);
    // After success only the placed file and its record remain; no partial or checkpoint is left
    // behind.
    EXPECT_EQ(entries(folderOf(link)), (QStringList{"Files", "download.json"}));
    ASSERT_EQ(receiver->savedFiles().size(), 1);
    EXPECT_EQ(receiver->savedFiles()[0],
              (LocalSharedFile{link.id(), "movie.mp4", 10 * MiB, QUrl::fromLocalFile(target)}));

    EXPECT_EQ(chunkGets(), (QList<qint64>{0, 1, 2}));
    // Three chunk GETs plus one other request. Every request goes under the link's public path and
    // carries the link token as a bearer credential.
    ASSERT_EQ(service.requests().size(), 4);
    for (const RecordedRequest &request : service.requests()) {
        EXPECT_TRUE(request.path().startsWith("/v2/public/links/" + link.id()));
        EXPECT_EQ(request.header("Authorization"), "Bearer " + link.capability.token.toUtf8());
    }

    // Opening the finished link again fetches no chunk and reuses the copy.
    service.clearRequests();
    // A corrupted record does not force a new download. The complete file beside it is reused and
    // the record is written again, as the decode below shows.
    fileio::writeAtomically(folderOf(link) + "/download.json", "garbage");
    download(link);
    EXPECT_TRUE(chunkGets().isEmpty());
    EXPECT_EQ(receiver->status(), QStringLiteral("文件已保存在本机"));
    EXPECT_EQ(receiver->downloaded(), target);
    EXPECT_EQ(LocalSharedFile::fromJson(json::decodeObject(readAll(folderOf(link) + "/download.json"))).id,
              link.id());
}

TEST_F(PublicLinkDownloadTest, AnInterruptedDownloadResumesAtTheFirstMissingChunk)
{
    const QByteArray bytes = pattern(10 * MiB);
    const LocalPublicLink link = publish(bytes);
    // Chunk 1 fails, so exactly one chunk (4 MiB) is complete when the download stops.
    service.failLinkChunk("GET", 1, FakeSharingService::error(500, QStringLiteral("boom")));
    download(link);
    EXPECT_TRUE(receiver->error().has_value());
    EXPECT_FALSE(receiver->busy());
    EXPECT_FALSE(receiver.sharing->isBusy());
    const QJsonObject saved = json::decodeObject(readAll(folderOf(link) + "/checkpoint"));
    // The checkpoint names the manifest fingerprint and counts the one complete chunk; partial
    // holds exactly that chunk.
    EXPECT_EQ(saved, (QJsonObject{{"fingerprint", fingerprintOf(link)}, {"chunks", 1}}));
    EXPECT_EQ(QFileInfo(folderOf(link) + "/partial").size(), 4 * MiB);

    service.clearRequests();
    download(link);
    // The second run starts at the first missing chunk and does not fetch chunk 0 again.
    EXPECT_EQ(chunkGets(), (QList<qint64>{1, 2}));
    EXPECT_EQ(receiver->status(), finished);
    EXPECT_EQ(readAll(folderOf(link) + "/Files/report.bin"), bytes);
}

TEST_F(PublicLinkDownloadTest, TheCheckpointDecidesWhereToStart)
{
    struct Case {
        const char *what;
        std::function<QByteArray(const LocalPublicLink &)> checkpoint;
        qint64 partialSize;
        qint64 firstChunk;
    };
    // Each case restarts at chunk 0 when its checkpoint is unreadable, outside 0..3, for another
    // manifest, or claims more than partial holds (2 chunks need 8 MiB, and 8 MiB − 1 is short). A
    // valid checkpoint over a longer partial is kept, and the excess is cut.
    const std::vector<Case> cases{
        {"garbage", [](const LocalPublicLink &) { return QByteArray("{\"chunks\""); }, 10 * MiB, 0},
        {"negative", [this](const LocalPublicLink &l) { return checkpoint(fingerprintOf(l), -1); },
         10 * MiB, 0},
        {"more than the chunk count",
         [this](const LocalPublicLink &l) { return checkpoint(fingerprintOf(l), 4); }, 10 * MiB, 0},
        {"another upload",
         [this](const LocalPublicLink &) { return checkpoint(QString(64, u'a'), 1); }, 10 * MiB, 0},
        {"partial shorter than counted",
         [this](const LocalPublicLink &l) { return checkpoint(fingerprintOf(l), 2); }, 8 * MiB - 1,
         0},
        {"partial longer than counted is cut",
         [this](const LocalPublicLink &l) { return checkpoint(fingerprintOf(l), 1); }, 9 * MiB, 1},
    };
    const QByteArray bytes = pattern(10 * MiB);
    const LocalPublicLink link = publish(bytes);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared each round so cases don't see each other's files.
        SharingFiles::removeTree(folderOf(link));
        writeCheckpoint(link, c.checkpoint(link));
        // What the checkpoint counts is intact, the rest is garbage to be cut away.
        const QByteArray partial = c.firstChunk > 0
                                       ? bytes.left(4 * MiB) + QByteArray(c.partialSize - 4 * MiB, 'x')
                                       : QByteArray(c.partialSize, 'x');
        // If the bytes past the counted chunk were kept, the placed file would contain x bytes and
        // the final comparison would fail.
        fileio::writeAtomically(folderOf(link) + "/partial", partial);
        service.clearRequests();
        download(link);
        EXPECT_EQ(receiver->error(), std::nullopt);
        ASSERT_FALSE(chunkGets().isEmpty());
        EXPECT_EQ(chunkGets().first(), c.firstChunk);
        EXPECT_EQ(readAll(folderOf(link) + "/Files/report.bin"), bytes);
    }
}

TEST_F(PublicLinkDownloadTest, FreeSpaceCountsWhatAStaleCheckpointLeavesToFetch)
{
    const QByteArray bytes = pattern(10 * MiB);
    const LocalPublicLink link = publish(bytes);
    // The fingerprint belongs to no manifest of this link, so the checkpoint is stale and all 10
    // MiB must be fetched again, whatever partial holds.
    writeCheckpoint(link, checkpoint(QString(64, u'0'), 3));
    const QByteArray old = pattern(10 * MiB, 3);
    fileio::writeAtomically(folderOf(link) + "/partial", old);
    // One byte short of the 10 MiB still to fetch plus the margin. The download is refused before
    // any chunk request, and the old partial is left untouched.
    receiver.available = 10 * MiB + PublicLinkFiles::freeSpaceMargin - 1;
    download(link);
    EXPECT_EQ(receiver->error(), QStringLiteral("本机空间不足，请先清理文件。"));
    EXPECT_TRUE(chunkGets().isEmpty());
    EXPECT_EQ(readAll(folderOf(link) + "/partial"), old);

    // Exactly the needed amount is enough.
    receiver.available = 10 * MiB + PublicLinkFiles::freeSpaceMargin;
    download(link);
    EXPECT_EQ(receiver->status(), finished);
}

TEST_F(PublicLinkDownloadTest, SealedChunksOfOtherContentFailTheWholeFileCheck)
{
    const QByteArray bytes = pattern(5 * MiB);
    const LocalPublicLink link = publish(bytes);
    // Each chunk of other content is sealed with the right key and the context for its index.
    // Every chunk therefore opens, and only the whole-file digest can catch it; 5 MiB splits as 4
    // + 1 MiB.
    const QByteArray other = pattern(5 * MiB, 42);
    for (qint64 index = 0; index < 2; ++index)
        service.setLinkChunk(
            link.id(), index,
            SharingCrypto::seal(other.mid(index * 4 * MiB, 4 * MiB), link.capability.key,
                                link.capability.context(PublicLinkCapability::chunkPart(index))));
    download(link);
    EXPECT_EQ(receiver->error(), wholeFileWrong);
    // After this failure the checkpoint is removed, so the next attempt starts over. partial keeps
    // the other bytes, and nothing is placed or listed.
    EXPECT_FALSE(QFileInfo::exists(folderOf(link) + "/checkpoint"));
    EXPECT_EQ(readAll(folderOf(link) + "/partial"), other);
    EXPECT_FALSE(QFileInfo::exists(folderOf(link) + "/Files/report.bin"));
    EXPECT_TRUE(receiver->savedFiles().isEmpty());
}

TEST_F(PublicLinkDownloadTest, RefusalsWriteNothingWhereTheyShouldNot)
{
    struct Case {
        const char *what;
        std::function<void(const LocalPublicLink &)> prepare;
        QString message; // empty: any message
    };
    const QString invalidRecord = QStringLiteral("分享信息无效。");
    const QString wrongLength = QStringLiteral("下载数据长度不符。");
    const std::vector<Case> cases{
        {"status expired",
         [this](const LocalPublicLink &l) {
             // A record whose status is expired is refused as invalid.
             service.editLink(l.id(), [](PublicLinkRemote &r) { r.status = "expired"; });
         },
         invalidRecord},
        {"a manifest of 65,537 bytes",
         [this](const LocalPublicLink &l) {
             service.editLink(l.id(), [](PublicLinkRemote &r) {
                 // 65,537 sealed bytes are refused as an invalid record.
                 r.encryptedManifest = base64::encode(QByteArray(65'537, 'm'));
             });
         },
         invalidRecord},
        {"a manifest that is not strict Base64",
         [this](const LocalPublicLink &l) {
             // Chopping one character leaves Base64 whose length is no longer a multiple of four,
             // and the record is refused.
             service.editLink(l.id(), [](PublicLinkRemote &r) { r.encryptedManifest.chop(1); });
         },
         invalidRecord},
        {"a manifest naming ../x",
         [this](const LocalPublicLink &l) {
             PublicLinkManifest manifest = l.manifest;
             manifest.name = "../x";
             // Sealed with the real key and the manifest context, so it opens and only the
             // file-name check can refuse it. The check after the loop also requires that nothing
             // appears at downloadRoot/x.
             const QByteArray sealed = SharingCrypto::seal(
                 manifest.toJsonBytes(), l.capability.key,
                 l.capability.context(QLatin1String(PublicLinkCapability::manifestPart)));
             service.editLink(l.id(),
                              [&](PublicLinkRemote &r) { r.encryptedManifest = base64::encode(sealed); });
         },
         QStringLiteral("文件名称无效。")},
        {"a reply one byte short",
         [this](const LocalPublicLink &l) {
             // Chunk 1 of a 5 MiB file is 1 MiB. One byte less or 1 MiB more both give the length
             // error.
             service.setLinkChunk(l.id(), 1, service.linkChunk(l.id(), 1).chopped(1));
         },
         wrongLength},
        {"a reply far too long",
         [this](const LocalPublicLink &l) {
             service.setLinkChunk(l.id(), 1, service.linkChunk(l.id(), 1) + QByteArray(MiB, 'z'));
         },
         wrongLength},
        {"a wrong X-Chunk-SHA256",
         [this](const LocalPublicLink &l) {
             // The body is unchanged and only the announced digest is replaced, so the body's
             // digest must match the header.
             service.setLinkChunk(l.id(), 1, service.linkChunk(l.id(), 1), QByteArray(64, '0'));
         },
         QStringLiteral("下载校验未通过，请重新下载。")},
        {"a chunk sealed for another index",
         [this](const LocalPublicLink &l) {
             // Chunk 0 of a one-chunk file of the same length would be needed; chunk 1 sealed
             // as chunk 0 of this link is enough.
             const QByteArray plain = pattern(MiB, 5);
             // Sealed under chunk 0's context but served as chunk 1. The length matches, so only
             // the context bound into the seal differs; any error message is accepted.
             service.setLinkChunk(
                 l.id(), 1,
                 SharingCrypto::seal(plain, l.capability.key,
                                     l.capability.context(PublicLinkCapability::chunkPart(0))));
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh 5 MiB link each round, so one case's edits don't carry into the next.
        const LocalPublicLink link = publish(pattern(5 * MiB), QStringLiteral("report.bin"));
        c.prepare(link);
        download(link);
        ASSERT_TRUE(receiver->error().has_value());
        if (!c.message.isEmpty()) {
            EXPECT_EQ(receiver->error(), c.message);
        }
        EXPECT_FALSE(receiver->busy());
        EXPECT_FALSE(receiver.sharing->isBusy());
        // No refusal creates the Files folder.
        EXPECT_FALSE(QFileInfo::exists(folderOf(link) + "/Files"));
        EXPECT_FALSE(QFileInfo::exists(receiver->downloadRoot() + "/x"));
    }
}

TEST_F(PublicLinkDownloadTest, LinkedFoldersAndAFolderAtTheTargetStopThePlacement)
{
    const QByteArray bytes = pattern(100);
    const LocalPublicLink link = publish(bytes);
    const QString elsewhere = dir->filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);

    // "Files" replaced by a link to another folder: nothing is written there.
    fileio::makeFolder(folderOf(link));
    // Files is a symbolic link to elsewhere; the download fails and writes nothing there.
    ASSERT_TRUE(QFile::link(elsewhere, folderOf(link) + "/Files"));
    download(link);
    EXPECT_TRUE(receiver->error().has_value());
    EXPECT_TRUE(entries(elsewhere).isEmpty());
    QFile::remove(folderOf(link) + "/Files");

    // The link folder itself a link.
    SharingFiles::removeTree(folderOf(link));
    // The link folder itself is a symbolic link; again nothing lands in its target.
    ASSERT_TRUE(QFile::link(elsewhere, folderOf(link)));
    download(link);
    EXPECT_TRUE(receiver->error().has_value());
    EXPECT_TRUE(entries(elsewhere).isEmpty());
    QFile::remove(folderOf(link));

    // A folder at the target stops the download; a link there is replaced, never followed.
    QDir().mkpath(folderOf(link) + "/Files/report.bin");
    download(link);
    EXPECT_TRUE(receiver->error().has_value());
    EXPECT_TRUE(QFileInfo(folderOf(link) + "/Files/report.bin").isDir());
    QDir(folderOf(link) + "/Files/report.bin").removeRecursively();
    const QString victim = file(QStringLiteral("victim.txt"), "keep me");
    // A symbolic link at the target is replaced by the file, and the file it pointed to keeps its
    // contents.
    ASSERT_TRUE(QFile::link(victim, folderOf(link) + "/Files/report.bin"));
    download(link);
    EXPECT_EQ(receiver->status(), finished);
    EXPECT_FALSE(QFileInfo(folderOf(link) + "/Files/report.bin").isSymLink());
    EXPECT_EQ(readAll(folderOf(link) + "/Files/report.bin"), bytes);
    EXPECT_EQ(readAll(victim), "keep me");
}

TEST_F(PublicLinkDownloadTest, TheSavedListTrustsOnlyACompleteFileBesideItsRecord)
{
    const QByteArray bytes = pattern(100);
    const LocalPublicLink link = publish(bytes);
    download(link);
    const QString folder = folderOf(link);
    // Stopped right after the move: only the receipt.
    QFile::rename(folder + "/download.json", folder + "/receipt-pending.json");
    // With only the pending receipt present, the file is still listed.
    receiver->reloadSavedFiles();
    EXPECT_EQ(receiver->savedFiles().size(), 1);
    // Another size, or a record of another id, is not listed.
    fileio::writeAtomically(folder + "/Files/report.bin", bytes.left(99));
    receiver->reloadSavedFiles();
    EXPECT_TRUE(receiver->savedFiles().isEmpty());

    // An empty file is placed as an empty file.
    const LocalPublicLink empty = publish({}, QStringLiteral("empty.txt"));
    download(empty);
    EXPECT_EQ(receiver->status(), finished);
    EXPECT_EQ(QFileInfo(folderOf(empty) + "/Files/empty.txt").size(), 0);
}

// A new value is announced once, an equal write not at all; opening the link already waiting
// announces nothing.
TEST_F(PublicLinkDownloadTest, AnEqualWriteIsNotAnnounced)
{
    using Signal = void (PublicLinkModel::*)();
    // Each case names the signal it expects and a write to make twice. The first write must emit
    // once, and the equal second write must emit nothing.
    struct Case {
        const char *name;
        Signal changed;
        std::function<void(PublicLinkModel &)> write;
    };
    const PublicLinkCapability opened = PublicLinkCapability::generate();
    const PublicLinkCapability other = PublicLinkCapability::generate();
    // The cases run in order on the same model: incoming becomes opened, then other, then nothing.
    // Each first write therefore really changes the value.
    const Case cases[] = {
        {"error", &PublicLinkModel::errorChanged,
         [](PublicLinkModel &m) { m.setError(QStringLiteral("链接已失效")); }},
        {"link opened", &PublicLinkModel::incomingChanged,
         [&](PublicLinkModel &m) { m.openIncoming(opened.url().toString()); }},
        {"another waiting link", &PublicLinkModel::incomingChanged,
         [&](PublicLinkModel &m) { m.setIncoming(PublicLinkCapability(other)); }},
        {"waiting link closed", &PublicLinkModel::incomingChanged,
         [](PublicLinkModel &m) { m.setIncoming(std::nullopt); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new spy per case, so the count covers only that case's two writes.
        QSignalSpy spy(receiver.links.get(), c.changed);
        c.write(*receiver.links);
        EXPECT_EQ(spy.count(), 1);
        // The equal write; for the link-opened case this is the same URL opened a second time.
        c.write(*receiver.links);
        EXPECT_EQ(spy.count(), 1);
    }
}

TEST_F(PublicLinkDownloadTest, OpeningALinkWhileATransferRuns)
{
    const LocalPublicLink link = publish(pattern(5 * MiB));
    // Only the id and no fragment: refused as incomplete, and nothing is left waiting.
    receiver->openIncoming(QStringLiteral("wrenmantle://file/") + link.id());
    EXPECT_EQ(receiver->error(), QStringLiteral("分享链接不完整，请复制包含密钥的完整链接。"));
    EXPECT_EQ(receiver->incoming(), std::nullopt);

    // The task is only created here, yet the model is already busy before run drives it.
    QCoro::Task<> running = receiver->download(link.capability);
    ASSERT_TRUE(receiver->busy());
    // A link that doesn't parse still reports its own parse error while a transfer runs, so
    // parsing comes before the busy check.
    receiver->openIncoming(QStringLiteral("https://example.com/s/x"));
    ASSERT_TRUE(receiver->error().has_value());
    EXPECT_NE(receiver->error(), QStringLiteral("请先等待当前传输完成，再打开链接。"));
    // A valid link during a transfer gets the wait message and is not stored as incoming.
    receiver->openIncoming(link.capability.url().toString());
    EXPECT_EQ(receiver->error(), QStringLiteral("请先等待当前传输完成，再打开链接。"));
    EXPECT_EQ(receiver->incoming(), std::nullopt);
    // The download started earlier still finishes.
    run(std::move(running));
    EXPECT_EQ(receiver->status(), finished);
}

} // namespace

namespace {

// Copies the bytes into the buffer room() hands out for that size, then append commits them
// together with the checkpoint to write. The copy has to come first.
void appendTo(LinkStagingFile &staging, QByteArrayView bytes, const QString &checkpointPath,
              const QByteArray &checkpoint)
{
    std::copy(bytes.begin(), bytes.end(), staging.room(bytes.size()).begin());
    staging.append(bytes.size(), checkpointPath, checkpoint);
}

} // namespace

// "partial" is cut to what the checkpoint counts, and the whole-file digest covers exactly the
// bytes in the file: the kept head read back, then every append; a step that fails is reported
// by the next wait and leaves the file as it is.
TEST(LinkStagingFileTest, TheDigestCoversTheBytesInTheFileAndAFailedStepIsReported)
{
    QTemporaryDir dir;
    const QString partial = dir.filePath("partial");
    const QString checkpoint = dir.filePath("checkpoint");
    // A 12-byte existing partial; the first staging keeps its first 4 bytes, head.
    fileio::writeAtomically(partial, "head-garbage");
    {
        LinkStagingFile staging(partial, 4, false);
        waitForResult(staging.settle());
        // head plus -tail: the digest covers the kept head read back and the appended bytes.
        appendTo(staging, "-tail", checkpoint, "{\"chunks\":1}");
        waitForResult(staging.settle());
        EXPECT_EQ(readAll(partial), "head-tail");
        EXPECT_EQ(readAll(checkpoint), "{\"chunks\":1}");
        EXPECT_EQ(staging.digest(), SharingCrypto::sha256Hex("head-tail"));
    }
    {
        // Keeps all 9 bytes of head-tail.
        LinkStagingFile staging(partial, 9, false);
        waitForResult(staging.settle());
        // The checkpoint's folder doesn't exist, so writing the checkpoint fails; the error
        // surfaces at settle, not at append.
        appendTo(staging, "!", dir.filePath("missing/checkpoint"), "{}");
        EXPECT_THROW(waitForResult(staging.settle()), AppError);
        // The byte still lands in partial, while the earlier checkpoint keeps its old content.
        EXPECT_EQ(readAll(partial), "head-tail!");
        EXPECT_EQ(readAll(checkpoint), "{\"chunks\":1}");
    }
}

// Chunks go to the disk in whole blocks past the page cache and an uneven end through it, after
// a kept head; the file then holds exactly the bytes hashed. A file whose length changed behind
// the staging's back has no digest.
TEST(LinkStagingFileTest, WholeBlocksAndAnUnevenEndLandAsWritten)
{
    QTemporaryDir dir;
    const QString partial = dir.filePath("partial");
    const QString checkpoint = dir.filePath("checkpoint");
    // An old file of 3 blocks of 4096 bytes. The staging keeps 2 blocks, then appends 3 whole
    // blocks and an uneven 4216-byte end.
    const QByteArray old = pattern(3 * 4096);
    const QByteArray first = pattern(3 * 4096 + 7).mid(7);
    const QByteArray last = pattern(4096 + 123).mid(3);
    fileio::writeAtomically(partial, old);
    {
        LinkStagingFile staging(partial, 2 * 4096, true);
        waitForResult(staging.settle());
        appendTo(staging, first, checkpoint, "1");
        waitForResult(staging.settle());
        appendTo(staging, last, checkpoint, "2");
        waitForResult(staging.settle());
        // 8192 + 12288 + 4216 = 24696 bytes are expected in the file and covered by the digest.
        const QByteArray whole = old.left(2 * 4096) + first + last;
        EXPECT_EQ(readAll(partial), whole);
        EXPECT_EQ(readAll(checkpoint), "2");
        EXPECT_EQ(staging.digest(), SharingCrypto::sha256Hex(whole));
    }
    {
        // Keeps 20480 of those bytes and appends 12288, for 32768 in all.
        LinkStagingFile staging(partial, 5 * 4096, false);
        waitForResult(staging.settle());
        appendTo(staging, first, checkpoint, "3");
        waitForResult(staging.settle());
        // The file is resized to 24576 bytes behind the staging's back, so digest() returns an
        // empty string.
        ASSERT_TRUE(QFile::resize(partial, 6 * 4096));
        EXPECT_EQ(staging.digest(), QString());
    }
}
