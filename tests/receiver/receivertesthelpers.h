/*
 * Builds test data and a ReceiverFixture that assembles a ReceiverModel over a temporary folder,
 * with an in-memory pasteboard, secret store and shared fake collaborators. parameters() and
 * collaborators() copy the fixture's fields into the two structures the model's constructor takes.
 * A test can therefore change a fake or the clock before calling makeModel(), and keep the shared
 * pointers to inspect them afterwards. makeModel() returns only once start-up has settled, its
 * ledger writes drained and their posted answers delivered. Free helpers build payloads and
 * recognisable IDs and read back files the model wrote.
 */
#pragma once

#include "core/clipboardpayload.h"
#include "core/clipboardwriter.h"
#include "core/cryptoenvelope.h"
#include "core/jsoncoding.h"
#include "core/pairingconfiguration.h"
#include "core/pairingstore.h"
#include "core/pendingrelaypairing.h"
#include "core/typeidentifiers.h"
#include "platform/preferences.h"
#include "receiver/receivermodel.h"

#include <QCoreApplication>
#include "receiverfakes.h"
#include "support/fakepasteboard.h"
#include "support/fakereceiverports.h"
#include "support/fakesecretstore.h"
#include "support/testhelpers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <memory>

namespace wm::test {

// Fixed UTC instant the fixture's clock starts at, so timestamps seen by the model are the same on
// every run.
inline const QDateTime referenceTime = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// One plain-text item stored as UTF-8 bytes, from source device "Phone", with the caller's id and
// creation time; the text defaults to "hello".
inline ClipboardPayload textPayload(const QUuid &id, const QDateTime &createdAt,
                                    const QString &text = QStringLiteral("hello"))
{
    ClipboardPayload payload;
    payload.id = id;
    payload.createdAt = createdAt;
    payload.sourceDevice = QStringLiteral("Phone");
    payload.items = {ClipboardItem{ClipboardKind::Text, QStringLiteral("text"), uti::utf8PlainText,
                                   text.toUtf8()}};
    return payload;
}

// Overwrites the first prefix.size() characters of a fixed UUID text with prefix, so "ab" gives an
// id whose text starts "ab" and is otherwise constant. The parsed result is dereferenced, so the
// prefix must keep the text a valid UUID.
inline QUuid idWithPrefix(const QString &prefix)
{
    QString text = QStringLiteral("00000000-0000-4000-8000-000000000000");
    text.replace(0, prefix.size(), prefix);
    return *json::uuidFromText(text);
}

// A file that cannot be opened reads as an empty array rather than failing the test here.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Bytes that are not a JSON object, including an empty read, give an empty object.
inline QJsonObject readJson(const QString &path)
{
    return QJsonDocument::fromJson(readFile(path)).object();
}

// A model over a temporary folder with in-memory neighbours. Isolated (no networking) unless a
// test asks for it; the clock is fixed and can be moved.
class ReceiverFixture {
public:
    // Members are built in declaration order: dir comes before preferences, and secrets before the
    // two stores built from it.
    ReceiverFixture()
        : dir(makeTempDir()), preferences(dir->filePath(QStringLiteral("settings.conf"))),
          pairingStore(secrets), pendingPairing(secrets)
    {
        storage = dir->filePath(QStringLiteral("Storage"));
    }

    // Networking defaults to off so the model runs isolated; storage, the temporary cache and the
    // settings file all sit inside the temporary folder.
    ReceiverModel::Parameters parameters(std::optional<PairingConfiguration> configuration,
                                         bool allowsNetworking = false)
    {
        ReceiverModel::Parameters result;
        result.configuration = std::move(configuration);
        result.storageDirectory = storage;
        result.pasteboard = &pasteboard;
        result.allowsNetworking = allowsNetworking;
        result.preferences = &preferences;
        result.cacheTemporaryDirectory = dir->filePath(QStringLiteral("Temporary"));
        result.pairingStore = &pairingStore;
        result.pendingRelayPairing = &pendingPairing;
        return result;
    }

    // Every call hands out the same shared fakes, so the model and the test see one instance of
    // each. The clock lambda captures this and reads clock on each call, so assigning clock moves
    // time, and the fixture must outlive the model.
    ReceiverModel::Collaborators collaborators()
    {
        ReceiverModel::Collaborators result;
        result.localReceivers = localReceivers;
        result.inboxSenders = inboxSenders;
        result.devicePackets = devicePackets;
        result.fileSender = fileSender;
        result.cacheMaintenance = cacheMaintenance;
        result.clock = [this] { return clock; };
        result.timing = timing;
        result.cloudHistory = cloudHistory;
        result.fileManager = fileManager;
        result.identityTokens = identityTokens;
        result.computerName = [] { return QStringLiteral("Desk"); };
        return result;
    }

    // The stored pairing is read off the GUI thread and the ledger rewritten on the writer's
    // worker; the model returned has finished start-up, its rewrite included.
    std::unique_ptr<ReceiverModel> makeModel(std::optional<PairingConfiguration> configuration,
                                             bool allowsNetworking = false)
    {
        auto model = std::make_unique<ReceiverModel>(
            parameters(std::move(configuration), allowsNetworking), collaborators());
        waitUntilLoaded(*model);
        return model;
    }

    static void waitUntilLoaded(ReceiverModel &model)
    {
        // Pumps events until loading ends, then drains ledger writes so no rewrite is still on the
        // worker, then delivers posted events so the rewrite's result reaches the model before
        // returning.
        spinUntil([&model] { return !model.loading(); });
        model.drainLedgerWrites();
        QCoreApplication::sendPostedEvents(); // the rewrite's answer
    }

    // The ledger file inside storage; writeLedger seeds this same path.
    QString ledgerPath() const { return QDir(storage).filePath("receiver-ledger.json"); }
    // A stored clip with its payload files, as a ledger row.
    ReceivedClip storedClip(const QDateTime &createdAt)
    {
        // Writes a fresh payload's files into storage through the real writer, with a new random
        // id.
        return ClipboardWriter::write(textPayload(QUuid::createUuid(), createdAt), pasteboard,
                                      storage, false);
    }
    void writeLedger(const QByteArray &bytes)
    {
        // Storage may not exist yet, so it is created first; Truncate makes the bytes replace any
        // earlier ledger entirely.
        QDir().mkpath(storage);
        QFile file(ledgerPath());
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }

    std::unique_ptr<QTemporaryDir> dir;
    QString storage;
    FakePasteboard pasteboard;
    Preferences preferences;
    FakeSecretStore secrets;
    PairingStore pairingStore;
    PendingRelayPairing pendingPairing;
    // Shared pointers let the collaborators structure and the test hold the same fake.
    std::shared_ptr<FakeLocalReceiverFactory> localReceivers =
        std::make_shared<FakeLocalReceiverFactory>();
    std::shared_ptr<FakeInboxSenderFactory> inboxSenders =
        std::make_shared<FakeInboxSenderFactory>();
    std::shared_ptr<FakeDevicePacketProbe> devicePackets =
        std::make_shared<FakeDevicePacketProbe>();
    std::shared_ptr<FakeDeviceFileSending> fileSender = std::make_shared<FakeDeviceFileSending>();
    std::shared_ptr<FakeCacheMaintenance> cacheMaintenance =
        std::make_shared<FakeCacheMaintenance>();
    std::shared_ptr<FakeCloudHistory> cloudHistory = std::make_shared<FakeCloudHistory>();
    std::shared_ptr<FakeFileManager> fileManager = std::make_shared<FakeFileManager>();
    std::shared_ptr<FakeIdentityTokens> identityTokens = std::make_shared<FakeIdentityTokens>();
    // Read by the model through the clock lambda; tests advance time by assigning here.
    QDateTime clock = referenceTime;
    ReceiverTiming timing;
};

} // namespace wm::test
