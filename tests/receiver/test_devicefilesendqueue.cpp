// The device file send queue over the real vault and the fake link and sharing models: taking
// files, the worker's way to a device message, and the jobs it keeps.
#include "receiver/devicefilesendfixture.h"

#include "core/jsoncoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace wm::test {
namespace {

using Cause = DeviceFileLinkFailure::Cause;

// Sentences the queue reports: kept when a job stays for a later try, wait when a new send is
// refused, sent after delivery.
class SendQueue : public DeviceFileSendFixture {
protected:
    const QString kept = QStringLiteral("文件发送未完成，将保留续传任务");
    const QString wait = QStringLiteral("请等待当前文件准备完成，或先处理待发送项目。");
    const QString sent = QStringLiteral("文件已上传，已加入设备发送队列");
};

TEST_F(SendQueue, ACopiedFileBecomesAJobALinkAndOneDeviceMessage)
{
    // An export of something else sits in the vault's export folder, as the export sheet's does.
    const QString otherExport = root() + "/Vault/Exports/" + json::uuidText(QUuid::createUuid());
    // An unrelated export folder with a file in it, so the test can check the worker deletes only
    // its own export.
    QDir().mkpath(otherExport);
    QFile(otherExport + "/shown.txt").open(QIODevice::WriteOnly);

    auto queue = makeQueue();
    // No jobs file exists yet, and that counts as readable.
    EXPECT_TRUE(queue->readable());
    const qint64 size = 6 * 1024 * 1024;
    const ClipboardFileCandidate file = writeFile("movie.bin", size);
    // Enqueueing imports the file into the vault and saves a job; with no pairing handed to
    // update() yet, no worker starts.
    EXPECT_TRUE(waitForResult(queue->enqueueFiles({file}, pairing, "Desk")));

    // The file is a vault entry and the job names it.
    ASSERT_EQ(vault.entries().size(), 1);
    ASSERT_EQ(queue->jobs().size(), 1);
    const DeviceFileSendJob job = queue->jobs().first();
    EXPECT_EQ(job.entryIDs, QSet<QUuid>{vault.entries().first().id});
    EXPECT_EQ(queue->status(), "已保存，等待准备发送");
    EXPECT_FALSE(queue->hasWorker()); // no pairing kept yet

    // update() with the pairing starts the worker; the worker being gone means the whole run
    // ended.
    queue->update(pairing);
    ASSERT_TRUE(spinUntil([&] { return !queue->hasWorker(); }));

    // One ready link under the job's id, made from the exported file's bytes.
    ASSERT_EQ(links.known.size(), 1);
    const LocalPublicLink link = links.known.first();
    EXPECT_TRUE(link.ready);
    // The link id is the job id without braces, in lower case.
    EXPECT_EQ(link.id(), job.id.toString(QUuid::WithoutBraces).toLower());
    ASSERT_EQ(links.ensuredBytes.size(), 1);
    QFile original(file.url.toLocalFile());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The link was made from bytes equal to the original file, taken through the vault export.
    EXPECT_EQ(links.ensuredBytes.first(), original.readAll());

    // One message whose id is the job's and whose offer carries the link.
    ASSERT_EQ(handed.size(), 1);
    const DeviceInboxMessage message = handed.first();
    EXPECT_EQ(message.id, job.id);
    EXPECT_EQ(message.createdAt, job.createdAt);
    EXPECT_EQ(message.sourceDevice, "Desk");
    // Handed once, on the current pairing's channel.
    EXPECT_EQ(handedChannels, QList<QString>{pairing.channelID});
    ASSERT_TRUE(message.file.has_value());
    // The capability survives a round trip through its URL text.
    EXPECT_EQ(PublicLinkCapability::parse(message.file->capability.url().toString()),
              link.capability);
    EXPECT_EQ(message.file->byteCount, size);
    EXPECT_EQ(message.file->name, "movie.bin");
    // The message passes validation at the current time.
    EXPECT_NO_THROW(message.validate(QDateTime::currentDateTimeUtc()));

    // The job is gone, and so is this attempt's export; the other export stays.
    EXPECT_TRUE(queue->jobs().isEmpty());
    EXPECT_EQ(store.load().size(), 0);
    EXPECT_EQ(queue->status(), sent);
    EXPECT_FALSE(queue->error().has_value());
    // ensuredPaths holds the export path the link was made from; it is deleted after the send.
    EXPECT_FALSE(QFile::exists(links.ensuredPaths.first()));
    EXPECT_EQ(exportsLeft(), QStringList{QFileInfo(otherExport).fileName()});
    EXPECT_TRUE(QFile::exists(otherExport + "/shown.txt"));
    EXPECT_FALSE(queue->busy());
}

// Of three saved jobs only the one matching the pairing and owner-1, the owner the fake sharing
// reports, may be sent.
TEST_F(SendQueue, JobsOfAnotherPairingOrAccountAreNeverSent)
{
    const PairingConfiguration other = PairingConfiguration::makeNew("Desk", std::nullopt);
    const DeviceFileSendJob foreign = savedJob(other, "owner-1", "foreign.bin");
    const DeviceFileSendJob otherOwner = savedJob(pairing, "owner-2", "owner2.bin");
    const DeviceFileSendJob mine = savedJob(pairing, "owner-1", "mine.bin");

    // A foreign job first and a matching one second: the second is sent.
    store.save({foreign, otherOwner, mine});
    auto queue = makeQueue();
    queue->update(pairing);
    ASSERT_TRUE(spinUntil([&] { return !queue->hasWorker(); }));
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed.first().id, mine.id);
    // Unsent jobs stay, in their saved order.
    EXPECT_EQ(queue->jobs(), (QList<DeviceFileSendJob>{foreign, otherOwner}));
    // Only foreign jobs left: paused, no worker, nothing busy.
    EXPECT_EQ(queue->status(), "待发送文件属于另一组设备或分享账户，已暂停");
    EXPECT_FALSE(queue->busy());
    EXPECT_EQ(links.ensuredPaths.size(), 1);

    // Without a sharing profile the worker waits for sharing to be enabled.
    sharing.owner.reset();
    // With no sharing owner, the next run stops before any link work and hands nothing.
    queue->update(pairing);
    ASSERT_TRUE(spinUntil([&] { return !queue->hasWorker(); }));
    EXPECT_EQ(queue->status(), "等待启用文件分享");
    EXPECT_EQ(handed.size(), 1);
}

TEST_F(SendQueue, AnExpiredLinkKeepsItsJobWithoutBlockingTheQueue)
{
    const DeviceFileSendJob job = savedJob(pairing, "owner-1");
    LocalPublicLink expired = FakeDeviceFileLinks::makeLink(job.linkID(), "a.bin", "x");
    // An expiry in the past makes the link unusable, so the job is kept, its file left as it was,
    // and no export made.
    expired.expiresAt = QStringLiteral("2020-01-01T00:00:00Z");
    links.known = {expired};
    store.save({job});
    const QByteArray before = jobsFile();

    // The second value is the pause before a retry; ten minutes keeps any retry out of this test.
    auto queue = makeQueue(Timing{Milliseconds(20), std::chrono::minutes(10)});
    queue->update(pairing);
    ASSERT_TRUE(spinUntil([&] { return !queue->hasWorker(); }));
    EXPECT_EQ(queue->status(), kept);
    EXPECT_EQ(queue->error(), "上传尚未完成，可稍后继续。");
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_EQ(jobsFile(), before); // kept as it was
    EXPECT_TRUE(links.ensuredPaths.isEmpty());
    // Each run reloads the link list once, as the next two checks show.
    const int reloadsAfterFirstRun = links.reloads;

    // A new send is taken, and its worker passes over the kept job.
    const ClipboardFileCandidate file = writeFile("next.bin", 2000);
    EXPECT_TRUE(waitForResult(queue->enqueueFiles({file}, pairing, "Desk")));
    ASSERT_TRUE(spinUntil([&] { return !queue->hasWorker(); }));
    ASSERT_EQ(handed.size(), 1);
    // The new job went out, not the kept one.
    EXPECT_NE(handed.first().id, job.id);
    EXPECT_EQ(queue->jobs(), QList<DeviceFileSendJob>{job});
    EXPECT_EQ(queue->status(), kept); // what is left is the kept job and its sentence
    EXPECT_EQ(queue->error(), "上传尚未完成，可稍后继续。");
    EXPECT_EQ(links.reloads, reloadsAfterFirstRun + 1);

    // The user's retry tries it once more.
    queue->update(pairing);
    ASSERT_TRUE(spinUntil([&] { return !queue->hasWorker(); }));
    // Another update is one more run and one more reload; the expired job still stays.
    EXPECT_EQ(links.reloads, reloadsAfterFirstRun + 2);
    EXPECT_EQ(queue->jobs(), QList<DeviceFileSendJob>{job});
}

TEST_F(SendQueue, A503IsRetriedAfterThePauseThroughTheUnfinishedLink)
{
    // The first ensure fails with a 503, a failure that may heal.
    links.ensureFailures.enqueue(
        {FakeDeviceFileLinks::failure(Cause::Service, 503, AppError::Kind::Unavailable,
                                      "分享服务暂时不可用。"),
         true});
    const DeviceFileSendJob job = savedJob(pairing, "owner-1");
    store.save({job});
    auto queue = makeQueue(Timing{Milliseconds(20), Milliseconds(300)});
    queue->update(pairing);

    // With a 300 ms pause the worker reports kept and then waits for its retry within the test.
    ASSERT_TRUE(spinUntil([&] { return queue->status() == kept; }));
    EXPECT_EQ(queue->error(), "分享服务暂时不可用。");
    EXPECT_TRUE(queue->hasWorker()); // waiting to try again
    // While it waits, new sends are refused.
    EXPECT_FALSE(waitForResult(queue->enqueueFiles({writeFile("b.bin", 10)}, pairing, "Desk")));
    EXPECT_EQ(queue->error(), wait);

    ASSERT_TRUE(spinUntil([&] { return !queue->hasWorker(); }));
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed.first().id, job.id);
    // The second attempt finished the same link; nothing was exported again.
    EXPECT_EQ(links.ensuredPaths.size(), 1);
    EXPECT_EQ(links.resumed, QList<QString>{job.linkID()});
    EXPECT_TRUE(queue->jobs().isEmpty());
    EXPECT_EQ(queue->status(), sent);
    EXPECT_TRUE(exportsLeft().isEmpty());
}

// Transport failures, 500, 429 and a busy sharing model pause the queue for a retry; 404, 413 and
// other causes, including an invalid resume record, keep the job and let the worker go on.
TEST_F(SendQueue, OnlyFailuresThatMayHealAreTriedAgain)
{
    struct Case {
        const char *name;
        Cause cause;
        int status;
        AppError::Kind kind;
        bool retried;
    };
    const Case cases[] = {
        {"no connection", Cause::Transport, 0, AppError::Kind::Unavailable, true},
        {"500", Cause::Service, 500, AppError::Kind::Unavailable, true},
        {"429", Cause::Service, 429, AppError::Kind::Unavailable, true},
        {"sharing model busy", Cause::Busy, 0, AppError::Kind::Unavailable, true},
        {"404", Cause::Service, 404, AppError::Kind::Unavailable, false},
        {"413", Cause::Service, 413, AppError::Kind::Unavailable, false},
        {"source changed", Cause::Other, 0, AppError::Kind::Unavailable, false},
        {"resume record refused", Cause::Other, 0, AppError::Kind::Invalid, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        handed.clear();
        links.known.clear();
        // A bad job first, then a good one.
        const DeviceFileSendJob bad = savedJob(pairing, "owner-1", "bad.bin");
        const DeviceFileSendJob good = savedJob(pairing, "owner-1", "good.bin");
        // The bad job's link exists but is not ready, so the worker resumes it and the queued
        // resume failure decides the case.
        LocalPublicLink unfinished = FakeDeviceFileLinks::makeLink(bad.linkID(), "bad.bin", "x");
        unfinished.ready = false;
        links.known = {unfinished};
        links.resumeFailures.enqueue(FakeDeviceFileLinks::failure(
            c.cause, c.status, c.kind, QStringLiteral("本机源文件已变化，无法继续上传。")));
        store.save({bad, good});
        auto queue = makeQueue(Timing{Milliseconds(20), std::chrono::minutes(10)});
        queue->update(pairing);

        // Stops on either outcome: a retryable failure leaves the worker waiting with status kept,
        // while a final one lets the run end.
        ASSERT_TRUE(spinUntil([&] { return queue->status() == kept || !queue->hasWorker(); }));
        if (c.retried) {
            // Waiting for the next try; the jobs after it wait too.
            EXPECT_TRUE(queue->hasWorker());
            EXPECT_TRUE(handed.isEmpty());
            // reset() ends the waiting worker so the next case starts without one.
            queue->reset();
        } else {
            ASSERT_TRUE(spinUntil([&] { return !queue->hasWorker(); }));
            ASSERT_EQ(handed.size(), 1);
            // After a final failure the worker moves on and sends the good job.
            EXPECT_EQ(handed.first().id, good.id);
            EXPECT_EQ(queue->status(), kept);
        }
        // Either way the failure's sentence is the error, and the bad job stays both in memory and
        // on disk.
        EXPECT_EQ(queue->error(), "本机源文件已变化，无法继续上传。");
        EXPECT_TRUE(queue->jobs().contains(bad));
        EXPECT_EQ(store.load().contains(bad), true);
        // Leftover failures are cleared so they cannot reach the next case.
        links.resumeFailures.clear();
    }
}

TEST_F(SendQueue, AJobWhoseVaultEntriesAreGoneIsKeptWithoutAnExport)
{
    DeviceFileSendJob job = savedJob(pairing, "owner-1");
    // An entry id no vault entry has, so nothing can be exported for the job.
    job.entryIDs = {QUuid::createUuid()};
    store.save({job});
    auto queue = makeQueue(Timing{Milliseconds(20), std::chrono::minutes(10)});
    queue->update(pairing);
    ASSERT_TRUE(spinUntil([&] { return !queue->hasWorker(); }));
    EXPECT_EQ(queue->error(), "收藏文件缺失或已改变，请重新导入。");
    EXPECT_EQ(queue->status(), kept);
    EXPECT_TRUE(links.ensuredPaths.isEmpty());
    EXPECT_EQ(queue->jobs(), QList<DeviceFileSendJob>{job});
}

TEST_F(SendQueue, AnUnreadableFileIsNeverWrittenAndRefusesEverySend)
{
    const DeviceFileSendJob job = savedJob(pairing, "owner-1");
    const QByteArray encoded = DeviceFileJobStore::encode({job});
    // One byte past maximumBytes.
    const QByteArray oversized =
        encoded + QByteArray(DeviceFileJobStore::maximumBytes + 1 - encoded.size(), ' ');
    const QByteArray repeated =
        "[" + encoded.mid(1, encoded.size() - 2) + "," + encoded.mid(1, encoded.size() - 2) + "]";
    struct Case {
        const char *name;
        QByteArray bytes;
        QString sentence;
    };
    const Case cases[] = {
        {"1,048,577 bytes", oversized, "待发送文件索引过大，未覆盖原有记录。"},
        {"a repeated id", repeated, "待发送文件索引无效。"},
        {"damaged", encoded.left(encoded.size() / 2), "待发送文件索引无效。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(store.directory);
        QFile file(store.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        const int entriesBefore = vault.entries().size();

        // A queue over an unreadable file reports not readable, carries the load's sentence and
        // holds no jobs.
        auto queue = makeQueue();
        EXPECT_FALSE(queue->readable());
        EXPECT_EQ(queue->error(), c.sentence);
        EXPECT_TRUE(queue->jobs().isEmpty());
        // The send is refused before any vault import.
        EXPECT_FALSE(waitForResult(queue->enqueueFiles({writeFile("n.bin", 10)}, pairing, "D")));
        EXPECT_EQ(queue->error(), wait);
        queue->update(pairing);
        // No worker starts over an unreadable file.
        EXPECT_FALSE(queue->hasWorker());
        queue->remove(job.id);
        EXPECT_EQ(vault.entries().size(), entriesBefore); // nothing saved
        // After every call the file is unchanged byte for byte, and the vault entry count shows no
        // import.
        EXPECT_EQ(jobsFile(), c.bytes);
    }
}

TEST_F(SendQueue, SendsAreRefusedBeforeAnyVaultWork)
{
    auto queue = makeQueue();
    const ClipboardFileCandidate file = writeFile("a.bin", 10);

    // Without a sharing owner the send is refused before any import and before any jobs file is
    // written.
    sharing.owner.reset();
    EXPECT_FALSE(waitForResult(queue->enqueueFiles({file}, pairing, "Desk")));
    EXPECT_EQ(queue->error(), "大文件发送需要先启用文件分享。");
    EXPECT_TRUE(vault.entries().isEmpty());
    EXPECT_FALSE(QFile::exists(store.path()));
    sharing.owner = "owner-1";

    // 99 queued jobs take one more; 100 take none.
    const PairingConfiguration other = PairingConfiguration::makeNew("Desk", std::nullopt);
    // 99 jobs of another pairing put the queue one below 100; the first send takes the last place
    // and the second is refused without importing.
    QList<DeviceFileSendJob> many;
    for (int i = 0; i < 99; ++i)
        many.append(DeviceFileSendJob(QUuid::createUuid(), QDateTime::currentDateTimeUtc(), other,
                                      "owner-1", {QUuid::createUuid()}, "Desk"));
    store.save(many);
    auto full = makeQueue();
    EXPECT_TRUE(waitForResult(full->enqueueFiles({file}, pairing, "Desk")));
    EXPECT_EQ(full->jobs().size(), 100);
    const int entries = vault.entries().size();
    EXPECT_FALSE(waitForResult(full->enqueueFiles({file}, pairing, "Desk")));
    EXPECT_EQ(full->error(), wait);
    EXPECT_EQ(vault.entries().size(), entries);
    EXPECT_EQ(store.load().size(), 100);
}

// While the link model is busy with another transfer the worker waits, reporting that status,
// without setting its own busy and without reloading links.
TEST_F(SendQueue, AnotherTransferIsWaitedForWithoutTakingBusy)
{
    const DeviceFileSendJob job = savedJob(pairing, "owner-1");
    store.save({job});
    links.busyFlag = true;
    auto queue = makeQueue();
    queue->update(pairing);
    ASSERT_TRUE(spinUntil([&] { return queue->status() == "等待当前传输完成"; }));
    EXPECT_FALSE(queue->busy());
    EXPECT_EQ(links.reloads, 0);
    links.busyFlag = false;
    sharing.busyFlag = true;
    // Still waiting, now for the sharing model.
    const int reloads = links.reloads;
    // Lets 100 ms pass; an unchanged reload count shows the worker still waits while the sharing
    // model is busy.
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(links.reloads, reloads);
    EXPECT_TRUE(queue->hasWorker());
    sharing.busyFlag = false;
    ASSERT_TRUE(spinUntil([&] { return !queue->hasWorker(); }));
    EXPECT_EQ(handed.size(), 1);
}

TEST_F(SendQueue, AResetDuringTheUploadPublishesNothingAndKeepsTheJob)
{
    const DeviceFileSendJob job = savedJob(pairing, "owner-1");
    store.save({job});
    // hold stops the link upload until release(); held turns true once it is reached.
    links.hold = true;
    auto queue = makeQueue();
    queue->update(pairing);
    ASSERT_TRUE(spinUntil([&] { return links.held; }));
    EXPECT_TRUE(queue->busy());
    EXPECT_EQ(queue->status(), "正在准备文件…");

    // reset() clears busy and the worker at once, even while the upload is held.
    queue->reset();
    EXPECT_FALSE(queue->busy());
    EXPECT_FALSE(queue->hasWorker());
    // The released upload finishes in the background; waiting for exports to disappear lets it
    // settle.
    links.release();
    spinUntil([&] { return exportsLeft().isEmpty(); });

    EXPECT_TRUE(handed.isEmpty());
    // Status stays at the last progress sentence, with no error and nothing handed.
    EXPECT_EQ(queue->status(), "正在准备文件…");
    EXPECT_FALSE(queue->error().has_value());
    EXPECT_EQ(queue->jobs(), QList<DeviceFileSendJob>{job});
    EXPECT_TRUE(exportsLeft().isEmpty());

    // The next connection sends it through the link the cut-short attempt made.
    queue->update(pairing);
    ASSERT_TRUE(spinUntil([&] { return !queue->hasWorker(); }));
    EXPECT_EQ(handed.size(), 1);
    // Still one export: the next run sent through the link the cut-short attempt left.
    EXPECT_EQ(links.ensuredPaths.size(), 1);
}

TEST_F(SendQueue, RemovingAJob)
{
    const DeviceFileSendJob first = savedJob(pairing, "owner-2", "one.bin");
    const DeviceFileSendJob second = savedJob(pairing, "owner-2", "two.bin");
    store.save({first, second});
    auto queue = makeQueue();
    // Removing an id that is not queued leaves the saved jobs as they were.
    queue->remove(QUuid::createUuid()); // not queued: written back unchanged
    EXPECT_EQ(store.load(), (QList<DeviceFileSendJob>{first, second}));
    queue->remove(first.id);
    EXPECT_EQ(queue->jobs(), QList<DeviceFileSendJob>{second});
    EXPECT_EQ(store.load(), QList<DeviceFileSendJob>{second});
    // Removing a job keeps the vault entries it named.
    EXPECT_EQ(vault.entries().size(), 2); // its vault entries stay
}

} // namespace
} // namespace wm::test
