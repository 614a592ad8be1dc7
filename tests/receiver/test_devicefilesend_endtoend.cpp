// End to end: a copied file goes through the real receiver model, the real queue over a real
// vault, and the real device inbox sender to the phone tool, running as its own process and
// listening on the local network, as one device message carrying the file offer. The public link
// model is the fake one.
#include "core/localizedtext.h"
#include "platform/httpclient.h"
#include "platform/preferences.h"
#include "receiver/devicefilesendqueue.h"
#include "receiver/lanreceiverports.h"
#include "receiver/receivermodel.h"
#include "support/fakedevicefilelinks.h"
#include "support/fakepasteboard.h"
#include "support/fakeservicediscovery.h"
#include "support/phonereceiverprocess.h"
#include "support/receivermodeltestaccess.h"
#include "support/testhelpers.h"
#include "transport/deviceinboxmessage.h"
#include "transport/localframing.h"
#include "vault/vaultstore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

// Starts the phone tool as its own process, then wires a real model, queue, vault and LAN sender;
// only the link and sharing models and service discovery are fakes.
TEST(DeviceFileSendEndToEnd, ACopiedFileReachesThePhoneAsOneFileOffer)
{
    L10n::setPreferredLanguagesOverride(QStringList{"zh-Hans"});
    const auto dir = makeTempDir();
    const PairingConfiguration pairing = PairingConfiguration::makeNew("Desk", std::nullopt);

    // WM_PHONE_TOOL is the tool's path given at build time; the second argument is the tool's
    // working folder.
    PhoneReceiverProcess phone(QStringLiteral(WM_PHONE_TOOL), dir->filePath("phone"));
    phone.process.setArguments({"receive", "--link", pairing.pairingURL(), "--timeout", "120"});
    phone.process.start();
    ASSERT_TRUE(phone.process.waitForStarted());
    // The tool prints JSON lines; its "listening" line carries the service name and port, and the
    // tool's error output is printed if it never appears.
    ASSERT_TRUE(spinUntil([&] { return !phone.lines("listening").isEmpty(); }))
        << phone.errors().toStdString();
    const QJsonObject listening = phone.lines("listening").first();
    FakeServiceDiscovery discovery;
    // Publishing in the fake discovery lets the LAN sender find the tool by name and service type
    // without real network discovery.
    discovery.publish(listening.value("service").toString(),
                      QString::fromLatin1(LocalFraming::serviceType),
                      quint16(listening.value("port").toInt()));

    VaultStore vault(dir->filePath("Vault"));
    FakeDeviceFileLinks links;
    FakeDeviceFileSharing sharing;
    const QString storage = dir->filePath("Storage");
    // The queue is shared: the model holds it as its file sender, while the test keeps it to read
    // jobs, status and error.
    auto queue = std::make_shared<DeviceFileSendQueue>(
        DeviceFileJobStore{storage + "/DeviceFileJobs"},
        DeviceFileSendQueue::Neighbours{&vault, &links, &sharing, {}});

    HttpClient http;
    FakePasteboard pasteboard;
    Preferences preferences{dir->filePath("settings.conf")};
    ReceiverModel::Parameters parameters;
    parameters.configuration = pairing;
    parameters.storageDirectory = storage;
    parameters.pasteboard = &pasteboard;
    parameters.preferences = &preferences;
    parameters.cacheTemporaryDirectory = dir->filePath("Temporary");
    ReceiverModel::Collaborators collaborators;
    collaborators.http = &http;
    collaborators.inboxSenders = std::make_shared<LanDeviceInboxSenderFactory>(discovery, http);
    collaborators.fileSender = queue;
    collaborators.computerName = [] { return QStringLiteral("Desk"); };
    auto model = std::make_unique<ReceiverModel>(std::move(parameters), std::move(collaborators));
    // Start-up must end before the test drives the model.
    ASSERT_TRUE(spinUntil([&] { return !model->loading(); }));

    // A copied file of 6 MiB.
    const QString path = dir->filePath("movie.bin");
    // 6 MiB whose bytes follow their index, each (i * 31) >> 3 cut to a char, so missing or
    // reordered bytes would not compare equal later.
    QByteArray content(6 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 31) >> 3);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    ReceiverModelTestAccess(*model).setPendingClipboardFiles(
        {ClipboardFileCandidate{QUrl::fromLocalFile(path), "movie.bin", content.size(), false}});
    // After the send the pending list is empty and exactly one job is queued; the queue's error is
    // printed when it is not.
    waitForResult(model->sendClipboardFiles());
    EXPECT_TRUE(model->pendingClipboardFiles().isEmpty());
    ASSERT_EQ(queue->jobs().size(), 1) << queue->error().value_or("").toStdString();
    const QUuid jobID = queue->jobs().first().id;

    // Upload and LAN delivery run asynchronously, so the wait is up to 60 seconds, printing queue
    // and model status on timeout.
    ASSERT_TRUE(spinUntil([&] { return !phone.lines("message").isEmpty(); }, 60000))
        << queue->status().toStdString() << " " << queue->error().value_or("").toStdString() << " "
        << model->sendStatus().toStdString();
    const DeviceInboxMessage message =
        DeviceInboxMessage::fromJson(phone.lines("message").first().value("message").toObject());
    // The message id is the job id, and its file offer carries the capability of the one link
    // made, with the file's name and size.
    EXPECT_EQ(message.id, jobID);
    EXPECT_EQ(message.sourceDevice, "Desk");
    ASSERT_TRUE(message.file.has_value());
    ASSERT_EQ(links.known.size(), 1);
    EXPECT_EQ(message.file->capability, links.known.first().capability);
    EXPECT_EQ(message.file->name, "movie.bin");
    EXPECT_EQ(message.file->byteCount, content.size());
    EXPECT_EQ(links.ensuredBytes.first(), content);
    // A delivered job leaves the queue.
    EXPECT_TRUE(queue->jobs().isEmpty());
    EXPECT_EQ(queue->status(), "文件已上传，已加入设备发送队列");

    // Releases the model while the queue, HTTP client, discovery and phone process it uses are
    // still alive.
    model.reset();
}
