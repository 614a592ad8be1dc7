// Start-up under the failures a desktop meets: a damaged ledger, a secret store that refuses or
// is missing, odd items at the ledger's path, a secret store that keeps the user waiting.
#include "core/apperror.h"
#include "core/clipboardwriter.h"
#include "core/localizedtext.h"
#include "core/secretstore.h"
#include "receiver/receivermodel.h"
#include "receivertesthelpers.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace wm;
using namespace wm::test;

namespace {

class StartUpFaults : public ::testing::Test, public ReceiverFixture {
protected:
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    QStringList setAside() const
    {
        return QDir(storage).entryList(
            QStringList{QStringLiteral("receiver-ledger.unreadable-*.json")}, QDir::Files);
    }
};

} // namespace

// Whatever goes wrong at start-up, the first write (a recorded copy or a new pairing) keeps the
// old ledger's bytes, and a later start with a working secret store shows its history.
TEST_F(StartUpFaults, TheOldLedgerSurvivesTheFirstWriteAfterAFailedStart)
{
    enum class Damage { InvalidJson, MissingKey, ReadRefused, NoSecretService };
    enum class FirstWrite { RecordedCopy, NewPairing };
    const struct {
        const char *name;
        Damage damage;
    } damages[] = {
        {"invalid JSON", Damage::InvalidJson},
        {"missing key", Damage::MissingKey},
        {"pairing read refused", Damage::ReadRefused},
        {"no Secret Service", Damage::NoSecretService},
    };
    for (const auto &damage : damages) {
        for (const FirstWrite first : {FirstWrite::RecordedCopy, FirstWrite::NewPairing}) {
            SCOPED_TRACE(std::string(damage.name) +
                         (first == FirstWrite::RecordedCopy ? ", recorded copy" : ", new pairing"));
            QDir(storage).removeRecursively();
            secrets.items.clear();
            secrets.readStatus.reset();

            const PairingConfiguration paired = PairingConfiguration::makeNew(
                QStringLiteral("Desk"), QUrl(QStringLiteral("https://relay.test")));
            pairingStore.save(paired);
            const ReceivedClip old = storedClip(referenceTime.addSecs(-60));
            ReceiverLedger ledger;
            ledger.channelID = paired.channelID;
            ledger.relayOrigin = ReceiverLedger::originOf(paired);
            ledger.processedIDs = {old.id};
            ledger.relayCursor = 41;
            ledger.clips = {old};
            ledger.savedIDs = {old.id};
            ledger.cacheLeases = QHash<QUuid, QDateTime>{{old.id, referenceTime}};
            QByteArray bytes = ledger.toJsonBytes();
            if (damage.damage == Damage::InvalidJson)
                bytes.chop(bytes.size() / 3); // cut off in the middle of the history
            if (damage.damage == Damage::MissingKey)
                bytes.replace("\"savedIDs\"", "\"savedIdz\"");
            writeLedger(bytes);
            if (damage.damage == Damage::ReadRefused)
                secrets.readStatus = secretstatus::userCanceled;
            if (damage.damage == Damage::NoSecretService)
                secrets.readStatus = secretstatus::notAvailable;
            const bool ledgerDamaged =
                damage.damage == Damage::InvalidJson || damage.damage == Damage::MissingKey;

            {
                auto model = makeModel(std::nullopt);
                ASSERT_TRUE(model->error().has_value());
                EXPECT_TRUE(model->error()->startsWith(QStringLiteral("无法读取已保存的设置：")));
                if (first == FirstWrite::RecordedCopy) {
                    model->addLocalClip(textPayload(QUuid::createUuid(), referenceTime,
                                                    QStringLiteral("copied")));
                } else {
                    secrets.readStatus.reset();
                    model->applyConfiguration(PairingConfiguration::makeNew(
                        QStringLiteral("Desk"), QUrl(QStringLiteral("https://other.test"))));
                }
                model->drainLedgerWrites();
            }

            if (ledgerDamaged) {
                const QStringList asides = setAside();
                ASSERT_EQ(asides.size(), 1);
                EXPECT_EQ(readFile(QDir(storage).filePath(asides[0])), bytes);
            } else {
                EXPECT_TRUE(setAside().isEmpty());
                secrets.readStatus.reset();
                auto restarted = makeModel(std::nullopt);
                EXPECT_TRUE(restarted->isPaired());
                QSet<QUuid> shown;
                for (const ReceivedClip &clip : restarted->clips())
                    shown.insert(clip.id);
                EXPECT_TRUE(shown.contains(old.id));
                EXPECT_TRUE(restarted->savedIDs().contains(old.id));
            }
        }
    }
}

// A FIFO at the ledger's path would block a plain read for ever, a link to /dev/zero would read
// until memory runs out: both end start-up at once with the unreadable-ledger message, and the
// odd item is set aside, untouched, before the first write.
TEST_F(StartUpFaults, OddItemsAtTheLedgerPathAreRefusedAtOnce)
{
    const struct {
        const char *name;
        std::function<void(const QString &)> make;
    } cases[] = {
        {"named pipe",
         [](const QString &path) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         }},
        {"link to /dev/zero",
         [](const QString &path) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)); }},
        {"folder", [](const QString &path) { ASSERT_TRUE(QDir().mkpath(path)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(storage).removeRecursively();
        QDir().mkpath(storage);
        c.make(ledgerPath());
        const PairingConfiguration paired = PairingConfiguration::makeNew(QStringLiteral("Desk"), std::nullopt);

        auto model = makeModel(paired);

        EXPECT_FALSE(model->loading());
        ASSERT_TRUE(model->error().has_value());
        EXPECT_TRUE(model->error()->startsWith(QStringLiteral("无法读取已保存的设置：")));
        EXPECT_FALSE(model->cacheLedgerReadable());

        model->addLocalClip(textPayload(QUuid::createUuid(), referenceTime));
        EXPECT_EQ(QDir(storage)
                      .entryList(QStringList{QStringLiteral("receiver-ledger.unreadable-*")},
                                 QDir::AllEntries | QDir::System | QDir::Hidden)
                      .size(),
                  1);
        EXPECT_EQ(ReceiverLedger::fromJsonBytes(readFile(ledgerPath())).clips.size(), 1);
    }
}

// An entry whose stored clip is gone leaves the ledger once, with the start-up write; it does
// not come back with the next received clip.
TEST_F(StartUpFaults, EntriesWithoutTheirClipLeaveTheLedgerAtStartUp)
{
    const PairingConfiguration paired = PairingConfiguration::makeNew(QStringLiteral("Desk"), std::nullopt);
    const ReceivedClip kept = storedClip(referenceTime.addSecs(-10));
    const ReceivedClip gone = storedClip(referenceTime.addSecs(-20));
    QDir(ClipboardWriter::clipFolder(storage, gone.id)).removeRecursively();
    ReceiverLedger ledger;
    ledger.clips = {kept, gone};
    ledger.savedIDs = {kept.id, gone.id};
    writeLedger(ledger.toJsonBytes());

    auto model = makeModel(paired);
    ReceiverLedger stored = ReceiverLedger::fromJsonBytes(readFile(ledgerPath()));
    ASSERT_EQ(stored.clips.size(), 1);
    EXPECT_EQ(stored.clips[0].id, kept.id);
    EXPECT_EQ(stored.savedIDs, QSet<QUuid>{kept.id});

    model->acceptIncoming(
        CryptoEnvelope::seal(textPayload(QUuid::createUuid(), referenceTime), paired), paired,
        std::nullopt);
    EXPECT_EQ(model->clips().size(), 2);
    for (const ReceivedClip &clip : model->clips())
        EXPECT_NE(clip.id, gone.id);
}

// A text clip may be one character of megabytes (a letter under millions of combining marks).
// What its row puts into the ledger is bounded in bytes, so a history of them stays a ledger the
// next start reads: every clip is back after a restart.
TEST_F(StartUpFaults, ClipsOfOneHugeCharacterKeepTheLedgerReadable)
{
    const PairingConfiguration paired =
        PairingConfiguration::makeNew(QStringLiteral("Desk"), std::nullopt);
    const qsizetype marks = (ClipboardPayload::maximumTotalBytes - 1) / 2;
    const QString huge = QLatin1Char('a') + QString(marks, QChar(0x0301));
    auto model = makeModel(paired);
    // Five of them made a ledger past the read limit while the rows held the whole text.
    constexpr int count = 5;
    for (int i = 0; i < count; ++i)
        model->acceptIncoming(
            CryptoEnvelope::seal(textPayload(QUuid::createUuid(), referenceTime.addSecs(i), huge),
                                 paired),
            paired, std::nullopt);
    ASSERT_EQ(model->clips().size(), count);
    EXPECT_LT(QFileInfo(ledgerPath()).size(), 64 * 1024);

    model.reset();
    model = makeModel(paired);
    EXPECT_FALSE(model->error().has_value());
    EXPECT_EQ(model->clips().size(), count);
}

// A clip folder that cannot be looked into at one start (its permissions, a disk error) may
// still hold the whole clip: its entry stays, and once the folder is readable again the next
// start shows it with its files.
TEST_F(StartUpFaults, AnEntryWhoseFolderCannotBeReadStaysForTheNextStart)
{
    const struct {
        const char *name;
        bool rootIgnoresIt;
        std::function<void(const QString &folder)> spoil;
        std::function<void(const QString &folder)> mend;
    } cases[] = {
        {"no permission", true,
         [](const QString &folder) {
             ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0), 0);
         },
         [](const QString &folder) {
             ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
         }},
        // Stands for any failure but a missing folder, and fails for root too.
        {"a loop of links on the way", false,
         [](const QString &folder) {
             ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".away")));
             // A link to itself: looking through it fails with ELOOP.
             ASSERT_EQ(::symlink(QFile::encodeName(QFileInfo(folder).fileName()).constData(),
                                 QFile::encodeName(folder).constData()),
                       0);
         },
         [](const QString &folder) {
             ASSERT_TRUE(QFile::remove(folder));
             ASSERT_TRUE(QDir().rename(folder + QStringLiteral(".away"), folder));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootIgnoresIt && ::geteuid() == 0) {
            std::cout << "[ SKIPPED  ] " << c.name << ": root reads any folder\n";
            continue;
        }
        QDir(storage).removeRecursively();
        const PairingConfiguration paired =
            PairingConfiguration::makeNew(QStringLiteral("Desk"), std::nullopt);
        const ReceivedClip newer = storedClip(referenceTime.addSecs(-10));
        const ReceivedClip unreadable = storedClip(referenceTime.addSecs(-20));
        ReceiverLedger ledger;
        ledger.clips = {newer, unreadable};
        ledger.savedIDs = {unreadable.id};
        writeLedger(ledger.toJsonBytes());
        const QString folder = ClipboardWriter::clipFolder(storage, unreadable.id);

        c.spoil(folder);
        auto model = makeModel(paired);
        c.mend(folder);
        const ReceiverLedger stored = ReceiverLedger::fromJsonBytes(readFile(ledgerPath()));
        ASSERT_EQ(stored.clips.size(), 2);
        EXPECT_EQ(stored.clips[1].id, unreadable.id);
        EXPECT_EQ(stored.savedIDs, QSet<QUuid>{unreadable.id});

        model.reset();
        model = makeModel(paired);
        ASSERT_EQ(model->clips().size(), 2);
        EXPECT_EQ(model->clips()[1].id, unreadable.id);
        EXPECT_EQ(model->savedIDs(), QSet<QUuid>{unreadable.id});
        EXPECT_TRUE(QFile::exists(unreadable.payloadURL.toLocalFile()));
    }
}

// A phone's file may be called like one of our temporary files. It is stored under that name
// and is still there, whole, after the next start's sweep of leftovers.
TEST_F(StartUpFaults, AReceivedFileNamedLikeOurTemporaryFilesOutlastsARestart)
{
    const PairingConfiguration paired =
        PairingConfiguration::makeNew(QStringLiteral("Desk"), std::nullopt);
    auto model = makeModel(paired);
    QStringList paths;
    int second = 0;
    for (const char *name : {".wm-write-Ab12Cd", ".wm-create-x1Y2z3"}) {
        ClipboardPayload payload =
            textPayload(QUuid::createUuid(), referenceTime.addSecs(++second));
        payload.items = {ClipboardItem{ClipboardKind::File, QString::fromLatin1(name),
                                       QStringLiteral("public.data"), QByteArray(name)}};
        model->acceptIncoming(CryptoEnvelope::seal(payload, paired), paired, std::nullopt);
        ASSERT_TRUE(model->clips().first().previewURL.has_value());
        paths.append(model->clips().first().previewURL->toLocalFile());
        EXPECT_EQ(QFileInfo(paths.last()).fileName(), QString::fromLatin1(name));
    }

    model.reset();
    model = makeModel(paired);
    ASSERT_EQ(model->clips().size(), 2);
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(readFile(path), QFileInfo(path).fileName().toLatin1());
        // Nothing of ours is left beside it.
        EXPECT_EQ(QDir(QFileInfo(path).path())
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                      .size(),
                  1);
    }
}

// A crash in the middle of a ledger or clip write leaves its temporary file; the next start
// removes ours from the data folder and every clip folder, and nothing else. The item folders
// hold the names the clips came with: what is there stays.
TEST_F(StartUpFaults, LeftoversOfCutShortWritesAreRemovedAtStartUp)
{
    const PairingConfiguration paired =
        PairingConfiguration::makeNew(QStringLiteral("Desk"), std::nullopt);
    const ReceivedClip clip = storedClip(referenceTime.addSecs(-10));
    ReceiverLedger ledger;
    ledger.clips = {clip};
    writeLedger(ledger.toJsonBytes());
    const QString clipFolder = ClipboardWriter::clipFolder(storage, clip.id);
    ASSERT_TRUE(QDir().mkpath(clipFolder + QStringLiteral("/0")));
    const QStringList leftovers{
        storage + QStringLiteral("/.wm-write-Ab12Cd"),
        clipFolder + QStringLiteral("/.wm-write-Ef34Gh"),
        // a clip folder of a write whose ledger entry never came
        storage + QStringLiteral("/Received/orphan/.wm-write-Mn78Op"),
    };
    auto outside = makeTempDir();
    const QString elsewhere = outside->filePath(QStringLiteral(".wm-write-Qr90St"));
    const QStringList kept{
        storage + QStringLiteral("/.wm-write-notmkstemp"), storage + QStringLiteral("/notes.txt"),
        elsewhere, // reached only through a linked clip folder
        clipFolder + QStringLiteral("/0/.wm-write-Ij56Kl"), // a phone's file of that name
    };
    ASSERT_TRUE(QDir().mkpath(storage + QStringLiteral("/Received/orphan")));
    for (const QString &path : leftovers + kept) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    ASSERT_TRUE(
        QFile::link(outside->path(), storage + QStringLiteral("/Received/linked-clip-folder")));

    auto model = makeModel(paired);
    for (const QString &path : leftovers)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    for (const QString &path : kept)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    ASSERT_EQ(model->clips().size(), 1);
    EXPECT_EQ(model->clips()[0].id, clip.id);
}

// The stored pairing is read off the GUI thread: while the secret store waits (an unlock
// prompt), the model is loading, writes nothing and refuses a new pairing; the start-up steps
// run in their order once the read answers.
TEST_F(StartUpFaults, AWaitingSecretStoreDoesNotHoldUpStartUp)
{
    WaitingSecretStore waiting;
    PairingStore store(waiting);
    const PairingConfiguration paired = PairingConfiguration::makeNew(QStringLiteral("Desk"), std::nullopt);
    store.save(paired);
    const ReceivedClip old = storedClip(referenceTime.addSecs(-10));
    ReceiverLedger ledger;
    ledger.clips = {old};
    writeLedger(ledger.toJsonBytes());
    const QByteArray before = readFile(ledgerPath());

    ReceiverModel::Parameters params = parameters(std::nullopt, /*allowsNetworking=*/true);
    params.pairingStore = &store;
    auto model = std::make_unique<ReceiverModel>(std::move(params), collaborators());

    EXPECT_TRUE(model->loading());
    EXPECT_EQ(model->statusText().resolved(), QStringLiteral("正在读取已保存的设置…"));
    EXPECT_FALSE(model->isPaired());
    EXPECT_THROW(model->applyConfiguration(PairingConfiguration::makeNew(QStringLiteral("Desk"), std::nullopt)),
                 AppError);
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(readFile(ledgerPath()), before);
    EXPECT_TRUE(localReceivers->started.isEmpty());

    waiting.gate.release();
    ASSERT_TRUE(spinUntil([&] { return !model->loading(); }));
    ASSERT_TRUE(model->isPaired());
    EXPECT_EQ(model->configuration()->channelID, paired.channelID);
    ASSERT_EQ(model->clips().size(), 1);
    EXPECT_EQ(localReceivers->started.size(), 1);
    waitUntilLoaded(*model); // the rewrite runs on the writer's worker
    EXPECT_EQ(ReceiverLedger::fromJsonBytes(readFile(ledgerPath())).channelID, paired.channelID);
}

// Recording is on and the secret store waits: a copy made meanwhile is no content that was there
// at start, and it is recorded once start-up has ended, with no timer involved.
TEST_F(StartUpFaults, ACopyMadeWhileTheSecretStoreWaitsIsRecordedOnceStartUpEnds)
{
    WaitingSecretStore waiting;
    PairingStore store(waiting);
    store.save(PairingConfiguration::makeNew(QStringLiteral("Desk"), std::nullopt));
    preferences.setBool(QString::fromLatin1(ReceiverModel::recordingPreferenceKey), true);
    ReceiverModel::Parameters params = parameters(std::nullopt, /*allowsNetworking=*/true);
    params.pairingStore = &store;
    ReceiverModel model(std::move(params), collaborators());
    ASSERT_TRUE(model.loading());

    PasteboardBundle copied;
    copied.set(QStringLiteral("text/plain;charset=utf-8"), "during start-up");
    pasteboard.putFromOtherApplication(copied);
    spinUntil([] { return false; }, 50);
    EXPECT_TRUE(model.clips().isEmpty());

    waiting.gate.release();
    ASSERT_TRUE(spinUntil([&] { return !model.loading(); }));
    ASSERT_TRUE(spinUntil([&] { return !model.clips().isEmpty(); }));
    EXPECT_EQ(model.clips().first().title, QStringLiteral("during start-up"));
}
