// The whole road of a clip from the phone: the phone tool runs as its own process and sends to
// the real receiver model, once to its local-network listener and once through a loopback relay
// that the model polls. The clip must end on the clipboard, in the history and in the ledger
// file, and a model made again over the same folder must still show it.
#include "core/jsoncoding.h"
#include "core/pairingconfiguration.h"
#include "platform/httpclient.h"
#include "platform/preferences.h"
#include "receiver/deviceinboxenvelopeprobe.h"
#include "receiver/lanreceiverports.h"
#include "receiver/receivermodel.h"
#include "receiver/screens/historyselection.h"
#include "support/fakepasteboard.h"
#include "support/fakerelay.h"
#include "support/fakeservicediscovery.h"
#include "support/testhelpers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

constexpr char plainText[] = "text/plain;charset=utf-8";

// One run of `wrenmantle-phone` with a private data folder. The desktop side lives in this
// process, so waiting spins the event loop.
struct PhoneRun {
    int exitCode = -1;
    QByteArray output;
    QString errors;
};

PhoneRun runPhoneTool(const QString &dataHome, const QStringList &arguments,
                      const QByteArray &input)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", dataHome);
    environment.insert("LC_ALL", "C.UTF-8");
    process.setProcessEnvironment(environment);
    process.setProgram(QStringLiteral(WM_PHONE_TOOL));
    process.setArguments(arguments);
    process.start();
    PhoneRun run;
    if (!process.waitForStarted())
        return run;
    process.write(input);
    process.closeWriteChannel();
    QByteArray output;
    QByteArray errors;
    const bool ended = spinUntil([&] {
        output += process.readAllStandardOutput();
        errors += process.readAllStandardError();
        return process.state() == QProcess::NotRunning;
    });
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    output += process.readAllStandardOutput();
    errors += process.readAllStandardError();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = output;
    run.errors = QString::fromUtf8(errors).trimmed();
    return run;
}

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The desktop: a storage folder, an in-memory clipboard, settings in a file, discovery inside
// the process and an HTTP client that trusts the loopback relay.
class Desk {
public:
    Desk()
        : dir(makeTempDir()), storage(dir->filePath(QStringLiteral("Storage"))),
          preferences(dir->filePath(QStringLiteral("settings.conf"))),
          http(HttpClient::Settings{{relay.certificate()}, {}})
    {}

    std::unique_ptr<ReceiverModel> makeModel(const PairingConfiguration &pairing)
    {
        ReceiverModel::Parameters parameters;
        parameters.configuration = pairing;
        parameters.storageDirectory = storage;
        parameters.pasteboard = &pasteboard;
        parameters.allowsNetworking = true;
        parameters.preferences = &preferences;
        parameters.cacheTemporaryDirectory = dir->filePath(QStringLiteral("Temporary"));
        ReceiverModel::Collaborators collaborators;
        collaborators.http = &http;
        collaborators.localReceivers = std::make_shared<LanLocalReceiverFactory>(discovery);
        collaborators.devicePackets = std::make_shared<DeviceInboxEnvelopeProbe>();
        auto model =
            std::make_unique<ReceiverModel>(std::move(parameters), std::move(collaborators));
        spinUntil([&model] { return !model->loading(); });
        return model;
    }

    // The port the model's listener advertises for the pairing, 0 while there is none.
    quint16 advertisedPort(const PairingConfiguration &pairing) const
    {
        for (const ServiceEndpoint &service : discovery.services()) {
            if (service.name == pairing.serviceName)
                return service.port;
        }
        return 0;
    }

    QString ledgerPath() const { return QDir(storage).filePath("receiver-ledger.json"); }

    std::unique_ptr<QTemporaryDir> dir;
    QString storage;
    FakePasteboard pasteboard;
    Preferences preferences;
    FakeServiceDiscovery discovery;
    FakeRelay relay;
    HttpClient http;
};

QStringList idsOf(const QJsonArray &array)
{
    QStringList ids;
    for (const QJsonValue &value : array)
        ids.append(value.isObject() ? value.toObject().value("id").toString() : value.toString());
    return ids;
}

} // namespace

TEST(ReceiverEndToEnd, APhoneClipReachesClipboardHistoryAndLedgerAndOutlivesTheModel)
{
    struct Case {
        const char *route;
        bool throughRelay;
    };
    const Case cases[] = {{"local", false}, {"relay", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.route);
        Desk desk;
        const PairingConfiguration pairing = PairingConfiguration::makeNew(
            "Desk", c.throughRelay ? std::optional<QUrl>(desk.relay.rootUrl()) : std::nullopt);
        if (c.throughRelay)
            desk.relay.addChannel(pairing.channelID, pairing.relayToken);

        auto model = desk.makeModel(pairing);
        auto selection = std::make_unique<HistorySelection>(*model);
        QStringList route;
        if (c.throughRelay) {
            // The model's long poll waits on the channel.
            ASSERT_TRUE(spinUntil([&] { return desk.relay.waitingPolls() == 1; }));
            const QString caFile = desk.dir->filePath(QStringLiteral("relay-ca.pem"));
            QFile pem(caFile);
            ASSERT_TRUE(pem.open(QIODevice::WriteOnly));
            pem.write(desk.relay.certificate().toPem());
            pem.close();
            route = {"--relay-only", "--ca-file", caFile};
        } else {
            ASSERT_TRUE(spinUntil([&] { return model->localReady(); }));
            const quint16 port = desk.advertisedPort(pairing);
            ASSERT_NE(port, 0);
            route = {"--local-only", "--host", "127.0.0.1", "--port", QString::number(port)};
        }

        // The link comes on standard input, so the key never shows in the process list.
        const QString text = QString::fromUtf8("来自手机 · from the phone %1").arg(c.route);
        const PhoneRun run =
            runPhoneTool(desk.dir->filePath(QStringLiteral("phone")),
                         QStringList{"send", "--link", "-", "--text", text} + route,
                         pairing.pairingURL().toUtf8() + "\n");
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QJsonObject sent = QJsonDocument::fromJson(run.output.trimmed()).object();
        EXPECT_EQ(sent.value("via").toString(), c.route);
        const std::optional<QUuid> id = json::uuidFromText(sent.value("id").toString());
        ASSERT_TRUE(id.has_value()) << run.output.toStdString();
        // Over the local network the tool has the desktop's signed receipt in hand.
        EXPECT_EQ(sent.value("deliveredToMac").toBool(), !c.throughRelay);

        ASSERT_TRUE(spinUntil([&] { return !model->clips().isEmpty(); }));
        // The clipboard holds the text, as the model's own write.
        EXPECT_EQ(QString::fromUtf8(desk.pasteboard.bundle().value(plainText)), text);
        EXPECT_EQ(desk.pasteboard.writeCount, 1);
        EXPECT_EQ(model->ownPasteboardChangeCount(), desk.pasteboard.changeCount());
        // The history shows it first and selected.
        ASSERT_EQ(model->clips().size(), 1);
        EXPECT_EQ(model->clips().first().id, *id);
        EXPECT_EQ(model->clips().first().title, text);
        EXPECT_EQ(model->clips().first().sourceDevice, "wrenmantle-phone");
        EXPECT_EQ(selection->selectedID(), id);
        EXPECT_FALSE(model->error().has_value()) << model->error()->toStdString();

        // The ledger on disk has the row, the processed id, the newest-clip markers and a lease;
        // through the relay also the position after the item.
        // The cursor step is written by the queued ledger writer: wait for it to be on disk.
        const qint64 expectedCursor =
            c.throughRelay ? desk.relay.records(pairing.channelID).constLast().sequence : 0;
        EXPECT_TRUE(spinUntil(
            [&] {
                return readJson(desk.ledgerPath()).value("relayCursor").toInteger() ==
                       expectedCursor;
            },
            60'000));
        const QJsonObject ledger = readJson(desk.ledgerPath());
        EXPECT_EQ(ledger.value("channelID").toString(), pairing.channelID);
        EXPECT_EQ(idsOf(ledger.value("clips").toArray()), QStringList{json::uuidText(*id)});
        EXPECT_TRUE(idsOf(ledger.value("processedIDs").toArray()).contains(json::uuidText(*id)));
        EXPECT_EQ(ledger.value("latestID").toString(), json::uuidText(*id));
        EXPECT_TRUE(ledger.value("cacheLeases").toObject().contains(json::uuidText(*id)));
        EXPECT_EQ(ledger.value("relayCursor").toInteger(), expectedCursor);
        // The payload the row points at is on disk.
        EXPECT_TRUE(QFile::exists(model->clips().first().payloadURL.toLocalFile()));

        // A new model over the same folder shows the same history and does not take the clip
        // again: the relay resumes after the stored position.
        selection.reset();
        model.reset();
        const qsizetype requestsBefore = desk.relay.requests().size();
        auto again = desk.makeModel(pairing);
        ASSERT_EQ(again->clips().size(), 1);
        EXPECT_EQ(again->clips().first().id, *id);
        EXPECT_EQ(again->clips().first().title, text);
        EXPECT_EQ(HistorySelection(*again).selectedID(), id);
        EXPECT_FALSE(again->error().has_value()) << again->error()->toStdString();
        if (c.throughRelay) {
            ASSERT_TRUE(spinUntil([&] { return desk.relay.requests().size() > requestsBefore; }));
            EXPECT_EQ(desk.relay.requests().constLast().query().queryItemValue("after"),
                      QString::number(expectedCursor));
        }
        EXPECT_EQ(desk.pasteboard.writeCount, 1);
        EXPECT_EQ(again->clips().size(), 1);
        EXPECT_EQ(readJson(desk.ledgerPath()).value("relayCursor").toInteger(), expectedCursor);
    }
}
