// Recording on the real X11 clipboard: text copied by another program (xclip) lands in the
// history and reaches the phone tool, running as its own process, as a device message over the
// local network. With recording off nothing goes out. Runs only inside the private test session.
#include "core/localizedtext.h"
#include "platform/httpclient.h"
#include "platform/preferences.h"
#include "platform/qtpasteboard.h"
#include "receiver/lanreceiverports.h"
#include "receiver/receivermodel.h"
#include "support/fakeservicediscovery.h"
#include "support/phonereceiverprocess.h"
#include "support/testhelpers.h"
#include "transport/deviceinboxmessage.h"
#include "transport/localframing.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

// `wrenmantle-phone receive` in its own process.
class PhoneReceiver : public PhoneReceiverProcess {
public:
    explicit PhoneReceiver(const QString &dataHome)
        : PhoneReceiverProcess(QStringLiteral(WM_PHONE_TOOL), dataHome)
    {}
};

class RecordingOnX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("WM_TEST_SESSION"))
            GTEST_SKIP() << "needs the X11 test session (scripts/with-test-session.sh)";
        if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
            GTEST_SKIP() << "xclip is not installed";
    }
    void TearDown() override
    {
        model.reset();
        for (QProcess *process : xclips) {
            process->kill();
            process->waitForFinished(2000);
            delete process;
        }
        spinUntil([] { return false; }, 200);
    }

    // Another program takes the clipboard with UTF-8 text and keeps serving it.
    void copyWithXclip(const QByteArray &text)
    {
        auto *process = new QProcess;
        xclips.append(process);
        process->start(QStringLiteral("xclip"),
                       {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                        QStringLiteral("clipboard"), QStringLiteral("-t"),
                        QStringLiteral("UTF8_STRING"), QStringLiteral("-i")});
        ASSERT_TRUE(process->waitForStarted(5000));
        process->write(text);
        process->closeWriteChannel();
    }

    std::unique_ptr<QTemporaryDir> dir = makeTempDir();
    FakeServiceDiscovery discovery;
    HttpClient http;
    QtPasteboard pasteboard;
    Preferences preferences{dir->filePath(QStringLiteral("settings.conf"))};
    std::unique_ptr<ReceiverModel> model;
    QList<QProcess *> xclips;
};

} // namespace

TEST_F(RecordingOnX11, TextCopiedByAnotherProgramReachesThePhoneOnlyWhileRecording)
{
    const PairingConfiguration pairing = PairingConfiguration::makeNew("Desk", std::nullopt);
    PhoneReceiver phone(dir->filePath(QStringLiteral("phone")));
    phone.process.setArguments({QStringLiteral("receive"), QStringLiteral("--link"),
                                pairing.pairingURL(), QStringLiteral("--timeout"),
                                QStringLiteral("60")});
    phone.process.start();
    ASSERT_TRUE(phone.process.waitForStarted());
    ASSERT_TRUE(spinUntil([&] { return !phone.lines("listening").isEmpty(); }))
        << phone.errors().toStdString();
    const QJsonObject listening = phone.lines("listening").first();
    // The phone advertises through the system's DNS-SD; the desktop here browses the fake one.
    discovery.publish(listening.value("service").toString(),
                      QString::fromLatin1(LocalFraming::serviceType),
                      quint16(listening.value("port").toInt()));

    ReceiverModel::Parameters parameters;
    parameters.configuration = pairing;
    parameters.storageDirectory = dir->filePath(QStringLiteral("Storage"));
    parameters.pasteboard = &pasteboard;
    parameters.preferences = &preferences;
    parameters.cacheTemporaryDirectory = dir->filePath(QStringLiteral("Temporary"));
    ReceiverModel::Collaborators collaborators;
    collaborators.http = &http;
    collaborators.inboxSenders = std::make_shared<LanDeviceInboxSenderFactory>(discovery, http);
    collaborators.computerName = [] { return QStringLiteral("Desk"); };
    model = std::make_unique<ReceiverModel>(std::move(parameters), std::move(collaborators));
    spinUntil([this] { return !model->loading(); });
    model->setClipboardRecording(true);

    // The clipboard's change event brings the copy; nothing here calls the model.
    copyWithXclip("copied in another program");
    ASSERT_TRUE(spinUntil([&] { return !model->clips().isEmpty(); }))
        << model->recordingStatus().toStdString();
    EXPECT_EQ(model->clips().first().title, QStringLiteral("copied in another program"));
    ASSERT_TRUE(spinUntil([&] { return !phone.lines("message").isEmpty(); }))
        << phone.errors().toStdString();
    const QJsonObject printed = phone.lines("message").first();
    EXPECT_EQ(printed.value("route").toString(), QStringLiteral("local"));
    const DeviceInboxMessage message =
        DeviceInboxMessage::fromJson(printed.value("message").toObject());
    ASSERT_TRUE(message.clipboard.has_value());
    EXPECT_EQ(message.id, model->clips().first().id);
    EXPECT_EQ(message.clipboard->items.first().data, "copied in another program");
    EXPECT_EQ(message.sourceDevice, QStringLiteral("Desk"));

    // Switched off: the next copy is neither recorded nor sent.
    model->setClipboardRecording(false);
    const qint64 seen = model->observedPasteboardChangeCount();
    copyWithXclip("not for the phone");
    // The model has looked at the copy (and, recording off, let it be).
    ASSERT_TRUE(spinUntil([&] { return model->observedPasteboardChangeCount() > seen; }));
    EXPECT_EQ(model->clips().size(), 1);
    EXPECT_EQ(phone.lines("message").size(), 1);
    EXPECT_EQ(model->sendPendingCount(), 0);
}
