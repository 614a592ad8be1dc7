// A fresh receiver pairs for the local network only through the onboarding view's nearby
// button, copies the pairing link from the pairing sheet, and the phone tool (its own process)
// delivers a text clip with that link over loopback: it lands on the X11 clipboard and at the
// top of the history. Runs in the X11 test session, with xclip as the other application.
#include "app/historyservices.h"
#include "app/mainwindowscreens.h"
#include "app/pairing/pairingcodeview.h"
#include "app/pairing/receivermodelpairing.h"
#include "app/pairing/relaysetupform.h"
#include "app/pairing/setupview.h"
#include "app/pairing/sharingaccountaccess.h"
#include "core/localizedtext.h"
#include "core/pairingstore.h"
#include "history/fakehistoryservices.h"
#include "pairing/pairingfakes.h"
#include "platform/httpclient.h"
#include "platform/preferences.h"
#include "platform/qtpasteboard.h"
#include "receiver/deviceinboxenvelopeprobe.h"
#include "receiver/lanreceiverports.h"
#include "receiver/receivermodel.h"
#include "receiver/screens/historyselection.h"
#include "support/fakesecretstore.h"
#include "support/fakeservicediscovery.h"
#include "support/testhelpers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>

namespace wm {
namespace {

// Runs a program to its end while this process's event loop keeps serving (our clipboard,
// our listener). The exit code, or -1 when it did not end normally in time.
int runWhileServing(QProcess &process, const QString &program, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("zh_CN"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(60'000))
        return -1;
    if (!test::spinUntil([&] { return process.state() == QProcess::NotRunning; }, 120'000)) {
        process.kill();
        process.waitForFinished(60'000);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString clipboardTextByXclip()
{
    QProcess xclip;
    if (runWhileServing(xclip, QStringLiteral("xclip"),
                        {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                         QStringLiteral("-t"), QStringLiteral("UTF8_STRING"),
                         QStringLiteral("-o")}) != 0)
        return {};
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

TEST(PairingEndToEnd, LocalOnlyPairingCopiedLinkAndAClipFromThePhoneTool)
{
    if (!qEnvironmentVariableIsSet("WM_TEST_SESSION"))
        GTEST_SKIP() << "needs the X11 test session";
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
    auto dir = test::makeTempDir();

    // The application's objects as it builds them, with a private settings file, storage
    // folder and secret store, and discovery confined to this process.
    auto preferences =
        std::make_shared<Preferences>(dir->filePath(QStringLiteral("settings.conf")));
    test::FakeSecretStore secrets;
    PairingStore pairingStore(secrets);
    QtPasteboard pasteboard;
    test::FakeServiceDiscovery discovery;
    ReceiverModel::Parameters parameters;
    parameters.storageDirectory = dir->filePath(QStringLiteral("Storage"));
    parameters.cacheTemporaryDirectory = dir->filePath(QStringLiteral("Temporary"));
    parameters.pasteboard = &pasteboard;
    parameters.allowsNetworking = true;
    parameters.preferences = preferences.get();
    parameters.pairingStore = &pairingStore;
    ReceiverModel::Collaborators collaborators;
    collaborators.localReceivers = std::make_shared<LanLocalReceiverFactory>(discovery);
    collaborators.inboxSenders =
        std::make_shared<LanDeviceInboxSenderFactory>(discovery, HttpClient::shared());
    collaborators.devicePackets = std::make_shared<DeviceInboxEnvelopeProbe>();
    ReceiverModel model(std::move(parameters), std::move(collaborators));
    HistorySelection selection(model);
    ASSERT_TRUE(test::spinUntil([&model] { return !model.loading(); }));
    ASSERT_FALSE(model.isPaired());

    ReceiverModelPairing pairing(model);
    UnavailableSharingAccount account;
    test::FakeHistoryCommands commands(model);
    test::FakeClipPreviewActions preview;
    test::FakeCloudHistoryState cloud;
    test::FakeClipboardFileImporter vault;
    test::CallLog log;
    test::FakeAutostart autostart(log);
    test::FakeScreenCapturePermission capture(log);
    MainWindowScreens::Services parts;
    parts.model = &model;
    parts.selection = &selection;
    parts.commands = &commands;
    parts.preview = &preview;
    parts.cloud = &cloud;
    parts.vault = &vault;
    parts.pairing = &pairing;
    parts.account = &account;
    parts.autostart = &autostart;
    parts.screenCapture = &capture;
    parts.preferences = preferences;
    MainWindowScreens screens(std::move(parts));
    QWidget window;
    window.resize(1010, 690);
    QWidget *devices = screens.makePage(QStringLiteral("设备"), &window);
    devices->resize(window.size());
    screens.attach(&window);
    window.show();

    // The nearby button of the onboarding view pairs without a relay and shows the code.
    auto *onboarding = devices->findChild<SetupView *>();
    ASSERT_NE(onboarding, nullptr);
    ASSERT_TRUE(onboarding->isVisible());
    onboarding->form()->nearbyButton()->click();
    ASSERT_TRUE(test::spinUntil([&] { return screens.pairingSheet() != nullptr; }))
        << model.error().value_or(QString()).toStdString();
    ASSERT_TRUE(model.isPaired());
    EXPECT_FALSE(model.configuration()->relayURL.has_value());
    EXPECT_FALSE(onboarding->isVisible());
    ASSERT_TRUE(test::spinUntil([&] { return model.localReady(); }));

    // Copying in the sheet puts the link on the clipboard, where another program reads it.
    auto *code = screens.pairingSheet()->findChild<PairingCodeView *>();
    ASSERT_NE(code, nullptr);
    code->copyButton()->click();
    const QString link = clipboardTextByXclip();
    EXPECT_EQ(link, model.configuration()->pairingURL());
    EXPECT_TRUE(model.clips().isEmpty());

    // The phone sends with the copied link to the listener this receiver advertised.
    const QList<ServiceEndpoint> services = discovery.services();
    ASSERT_EQ(services.size(), 1);
    const QString text = QStringLiteral("来自手机的问候 %1").arg(QUuid::createUuid().toString());
    QProcess phone;
    const int exit =
        runWhileServing(phone, QStringLiteral(WM_PHONE_TOOL),
                        {QStringLiteral("send"), QStringLiteral("--link"), link,
                         QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                         QStringLiteral("--port"), QString::number(services.first().port),
                         QStringLiteral("--local-only"), QStringLiteral("--text"), text});
    ASSERT_EQ(exit, 0) << phone.readAllStandardError().toStdString();

    // It is on the clipboard for any program, and first in the history and in the ledger.
    EXPECT_EQ(clipboardTextByXclip(), text);
    ASSERT_FALSE(model.clips().isEmpty());
    EXPECT_EQ(model.clips().first().title, text);
    QFile ledger(model.ledgerPath());
    ASSERT_TRUE(ledger.open(QIODevice::ReadOnly));
    const QJsonArray stored =
        QJsonDocument::fromJson(ledger.readAll()).object().value(QStringLiteral("clips")).toArray();
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(stored.first().toObject().value(QStringLiteral("title")).toString(), text);

    window.hide();
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

} // namespace
} // namespace wm
