// The job record and "jobs.json": format, limits, refusals that leave the file alone, and the
// pairing and account a job is bound to.
#include "core/apperror.h"
#include "core/crypto.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "receiver/devicefilesendjob.h"
#include "support/testhelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace wm::test {
namespace {

// Each test gets a private temporary folder in which the store's directory does not exist yet, so
// save() has to create it. The language is fixed to zh-Hans so refusal sentences can be compared
// exactly.
class JobStore : public ::testing::Test {
protected:
    void SetUp() override { L10n::setPreferredLanguagesOverride(QStringList{"zh-Hans"}); }

    // A job with a fresh id and the current time, for owner-1 from "Desk" with one entry. A
    // pairing with an empty channel ID, such as the default argument, selects the fixture's
    // pairing that has a relay.
    DeviceFileSendJob job(const PairingConfiguration &forPairing = {}) const
    {
        return DeviceFileSendJob(QUuid::createUuid(), QDateTime::currentDateTimeUtc(),
                                 forPairing.channelID.isEmpty() ? pairing : forPairing,
                                 QStringLiteral("owner-1"), {QUuid::createUuid()},
                                 QStringLiteral("Desk"));
    }

    // Plants raw bytes at the store's path without going through save(), so tests can place files
    // save() would never produce.
    void write(const QByteArray &bytes) const
    {
        QDir().mkpath(store.directory);
        QFile file(store.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    std::unique_ptr<QTemporaryDir> dir = makeTempDir();
    DeviceFileJobStore store{dir->path() + QStringLiteral("/App/DeviceFileJobs")};
    PairingConfiguration pairing =
        PairingConfiguration::makeNew(QStringLiteral("Desk"), QUrl("https://relay.example"));
};

TEST_F(JobStore, SavedFileIsOneCompactArrayInTheRecordedFormat)
{
    const PairingConfiguration local = PairingConfiguration::makeNew("Desk", std::nullopt);
    DeviceFileSendJob first = job(local);
    // The expected 100.0 below shows createdAt is written as a number of seconds from a fixed
    // epoch, not as text.
    first.createdAt = QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40), Qt::UTC); // 100 s
    const DeviceFileSendJob second = job();
    // The first job's pairing has no relay and the second's has one, so one save covers both
    // record shapes.
    store.save({first, second});

    // A new folder is private.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(store.directory).constData(), &info), 0);
    // Only permission bits are compared; 0700 is owner-only access on the folder that save()
    // created.
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    QFile file(store.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // No newline anywhere means the array is written compactly.
    EXPECT_FALSE(bytes.contains('\n'));
    const QJsonArray array = QJsonDocument::fromJson(bytes).array();
    ASSERT_EQ(array.size(), 2);
    const QJsonObject written = array.at(0).toObject();
    // IDs are written without braces and in upper case.
    EXPECT_EQ(written.value("id").toString(), first.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(written.value("createdAt").toDouble(), 100.0);
    EXPECT_EQ(written.value("channelID").toString(), local.channelID);
    EXPECT_FALSE(written.contains("relayOrigin")); // no relay, no key
    EXPECT_EQ(written.value("keyFingerprint").toString(),
              QString::fromLatin1(crypto::sha256(local.encryptionKey).toHex()));
    // A SHA-256 digest in hex is 64 characters.
    EXPECT_EQ(written.value("keyFingerprint").toString().size(), 64);
    EXPECT_EQ(written.value("ownerID").toString(), "owner-1");
    EXPECT_EQ(written.value("entryIDs").toArray().at(0).toString(),
              first.entryIDs.begin()->toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(written.value("sourceDevice").toString(), "Desk");
    EXPECT_EQ(array.at(1).toObject().value("relayOrigin").toString(), "https://relay.example");
    EXPECT_FALSE(QString::fromUtf8(bytes).contains(
        QString::fromLatin1(local.encryptionKey.toBase64()))); // the key itself is never stored

    // Loading gives back jobs equal to those saved, in the same order.
    EXPECT_EQ(store.load(), (QList<DeviceFileSendJob>{first, second}));
}

TEST_F(JobStore, AnExistingFolderKeepsItsMode)
{
    QDir().mkpath(store.directory);
    ::chmod(QFile::encodeName(store.directory).constData(), 0750);
    store.save({job()});
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(store.directory).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
}

TEST_F(JobStore, RefusedFilesAreLeftByteForByte)
{
    // Every refused input is derived from one real encoding, so each case differs from a valid
    // file in just one way.
    const QByteArray oneJob = DeviceFileJobStore::encode({job()});
    QJsonArray hundredAndOne;
    for (int i = 0; i < 101; ++i)
        hundredAndOne.append(job().toJson());
    QJsonObject withoutOwner = job().toJson();
    withoutOwner.remove("ownerID");
    // The same job object twice in one array: the encoding without its outer brackets, repeated
    // with a comma between.
    const QByteArray repeated =
        "[" + oneJob.mid(1, oneJob.size() - 2) + "," + oneJob.mid(1, oneJob.size() - 2) + "]";
    QByteArray exactLimit = oneJob;
    // Padding with spaces keeps valid JSON while making the file exactly maximumBytes long;
    // overLimit adds one more space.
    exactLimit.append(QByteArray(DeviceFileJobStore::maximumBytes - oneJob.size(), ' '));
    QByteArray overLimit = exactLimit + " ";

    struct Case {
        const char *name;
        QByteArray bytes;
        int jobs; // -1: refused
        QString sentence;
    };
    const QString invalid = QStringLiteral("待发送文件索引无效。");
    // A file of exactly the limit loads; one byte over gets the size sentence, while too many
    // jobs, a repeated id, a missing owner, broken JSON and a top-level object all get the invalid
    // sentence.
    const Case cases[] = {
        {"empty array", "[]", 0, {}},
        {"exactly 1 MiB", exactLimit, 1, {}},
        {"one byte over 1 MiB", overLimit, -1,
         QStringLiteral("待发送文件索引过大，未覆盖原有记录。")},
        {"101 jobs", QJsonDocument(hundredAndOne).toJson(QJsonDocument::Compact), -1, invalid},
        {"a repeated id", repeated, -1, invalid},
        {"a job without its owner", QJsonDocument(QJsonArray{withoutOwner}).toJson(), -1, invalid},
        {"not JSON", "[{\"id\":", -1, invalid},
        {"an object", "{}", -1, invalid},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write(c.bytes);
        if (c.jobs >= 0) {
            EXPECT_EQ(store.load().size(), c.jobs);
        } else {
            // A refused load must throw AppError; reaching the next line counts as a failure.
            try {
                store.load();
                ADD_FAILURE() << "loaded";
            } catch (const AppError &error) {
                EXPECT_EQ(error.message(), c.sentence);
                EXPECT_TRUE(error.isInvalid());
            }
        }
        // Whether loaded or refused, the file stays byte for byte as written: load() never
        // rewrites or deletes it.
        QFile file(store.path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.bytes);
    }

    // A hundred jobs are the most one file holds.
    QJsonArray hundred = hundredAndOne;
    // Dropping one job leaves 100, which loads though 101 was refused above.
    hundred.removeLast();
    write(QJsonDocument(hundred).toJson(QJsonDocument::Compact));
    EXPECT_EQ(store.load().size(), 100);

    // No file, no folder: nothing queued.
    QFile::remove(store.path());
    // An absent file gives an empty list instead of throwing.
    EXPECT_TRUE(store.load().isEmpty());
}

TEST_F(JobStore, RepeatedEntryIDsReadAsOneAndAnAbsentRelayStaysAbsent)
{
    const QUuid entry = QUuid::createUuid();
    const QString text = entry.toString(QUuid::WithoutBraces);
    QJsonObject object = job().toJson();
    object.remove("relayOrigin");
    // The same UUID in upper and lower case parses to one QUuid, so the loaded set holds a single
    // entry.
    object.insert("entryIDs", QJsonArray{text.toUpper(), text.toLower()});
    write(QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Compact));
    const QList<DeviceFileSendJob> loaded = store.load();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.first().entryIDs, QSet<QUuid>{entry});
    // With relayOrigin removed, loading leaves the optional empty.
    EXPECT_FALSE(loaded.first().relayOrigin.has_value());
}

TEST_F(JobStore, AJobMatchesOnlyItsOwnPairingAndAccount)
{
    const DeviceFileSendJob withRelay = job();
    PairingConfiguration noRelay = pairing;
    noRelay.relayURL.reset();
    const DeviceFileSendJob withoutRelay = job(noRelay);
    PairingConfiguration otherKey = pairing;
    // A new pairing supplies only a different encryption key; channel and relay stay those of
    // pairing, so only the key fingerprint differs.
    otherKey.encryptionKey = PairingConfiguration::makeNew("Desk", std::nullopt).encryptionKey;
    PairingConfiguration otherChannel = pairing;
    // Upper-casing the channel ID yields another pairing because channel IDs are compared
    // case-sensitively.
    otherChannel.channelID = otherChannel.channelID.toUpper();
    PairingConfiguration otherRelay = pairing;
    otherRelay.relayURL = QUrl("https://relay.example/other");
    // Only the name and relay token change here, so the job still matches.
    PairingConfiguration renamed = pairing; // token and names do not make another pairing
    renamed.receiverName = QStringLiteral("Other name");
    renamed.relayToken = QString(43, 'x');

    struct Case {
        const char *name;
        // References into the locals above; the table is used only while they live.
        const DeviceFileSendJob &job;
        const PairingConfiguration &configuration;
        QString owner;
        bool matches;
    };
    const Case cases[] = {
        {"same pairing and owner", withRelay, pairing, "owner-1", true},
        {"token and names changed", withRelay, renamed, "owner-1", true},
        {"another owner", withRelay, pairing, "owner-2", false},
        {"owner differing in case", withRelay, pairing, "OWNER-1", false},
        {"channel differing in case", withRelay, otherChannel, "owner-1", false},
        {"job with relay, pairing without", withRelay, noRelay, "owner-1", false},
        {"job without relay, pairing with", withoutRelay, pairing, "owner-1", false},
        {"job without relay, pairing without", withoutRelay, noRelay, "owner-1", true},
        {"another relay", withRelay, otherRelay, "owner-1", false},
        {"new pairing key", withRelay, otherKey, "owner-1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // matches() needs channel, relay presence and origin, key, and owner all to agree; any one
        // differing gives false.
        EXPECT_EQ(c.job.matches(c.configuration, c.owner), c.matches);
    }
}

} // namespace
} // namespace wm::test
