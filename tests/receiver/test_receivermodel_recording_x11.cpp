// Recording on the real X11 clipboard: text copied by another program (xclip) lands in the
// history and reaches the phone tool, running as its own process, as a device message over the
// local network. With recording off nothing goes out. A program that holds the clipboard and
// never hands its content over (wrenmantle-hostile-clipboard-owner) holds nothing up. Runs only
// inside the private test session.
#include "core/localizedtext.h"
#include "platform/httpclient.h"
#include "platform/preferences.h"
#include "platform/qtpasteboard.h"
#include "platform/x11clipboardreader.h"
#include "receiver/lanreceiverports.h"
#include "receiver/receivermodel.h"
#include "support/fakeservicediscovery.h"
#include "support/phonereceiverprocess.h"
#include "support/testhelpers.h"
#include "transport/deviceinboxmessage.h"
#include "transport/localframing.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>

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

    // Starts another program; this thread's event loop runs while it starts, so that the time
    // a loaded machine takes to start it never counts as the loop held up.
    QProcess *started(const QString &program, const QStringList &arguments)
    {
        auto *process = new QProcess;
        xclips.append(process);
        process->start(program, arguments);
        EXPECT_TRUE(spinUntil([&] { return process->state() != QProcess::Starting; }));
        EXPECT_EQ(process->state(), QProcess::Running) << program.toStdString();
        return process;
    }

    // Another program takes the clipboard with UTF-8 text and keeps serving it.
    void copyWithXclip(const QByteArray &text)
    {
        QProcess *process = started(QStringLiteral("xclip"),
                                    {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                     QStringLiteral("clipboard"), QStringLiteral("-t"),
                                     QStringLiteral("UTF8_STRING"), QStringLiteral("-i")});
        process->write(text);
        process->closeWriteChannel();
    }

    // A program that takes the clipboard and serves it badly; returns once it owns it.
    void takeWithHostileOwner(const QStringList &arguments)
    {
        QProcess *process = started(QStringLiteral(WM_HOSTILE_OWNER), arguments);
        QByteArray output;
        ASSERT_TRUE(spinUntil([&] {
            output += process->readAll();
            return output.contains("owning\n");
        }));
    }

    ReceiverModel &startRecording(const PairingConfiguration &pairing)
    {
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
        return *model;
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

    startRecording(pairing);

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
    // The phone prints the clip before it sends the receipt; the clip is queued until that comes.
    ASSERT_TRUE(spinUntil([&] { return model->sendPendingCount() == 0; }))
        << model->sendStatus().toStdString();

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

// The longest time this thread's event loop went without running, measured from now on.
class LoopGaps {
public:
    LoopGaps()
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_timer.start(10);
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

TEST_F(RecordingOnX11, AProgramThatNeverHandsItsCopyOverHoldsNothingUp)
{
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
    ReceiverModel &recording = startRecording(PairingConfiguration::makeNew("Desk", std::nullopt));
    const QString noAnswer = QStringLiteral("未记录：复制内容的程序没有及时交出内容。");
    LoopGaps gaps;

    // One that never answers: the look at its copy gives up and says so; the loop runs on.
    takeWithHostileOwner({QStringLiteral("never")});
    EXPECT_TRUE(spinUntil([&] { return recording.recordingStatus() == noAnswer; }))
        << recording.recordingStatus().toStdString();
    // The explicit send answers too, and opens the sheet.
    recording.sendCurrentClipboard();
    EXPECT_TRUE(spinUntil([&] { return recording.showDeviceSend(); }));
    EXPECT_EQ(recording.sendError().value_or(QString()),
              QStringLiteral("复制内容的程序没有及时交出内容。"));

    // Ten in a row, one answering only with its list of formats, one offering 20,000 formats:
    // nothing of them is recorded but the text the last one hands over.
    for (int i = 0; i < 10; ++i)
        takeWithHostileOwner({QStringLiteral("never")});
    takeWithHostileOwner({QStringLiteral("targets-only")});
    takeWithHostileOwner(
        {QStringLiteral("formats"), QStringLiteral("20000"), QStringLiteral("many formats")});
    EXPECT_TRUE(spinUntil([&] {
        return !recording.clips().isEmpty() &&
               recording.clips().first().title == QStringLiteral("many formats");
    })) << recording.recordingStatus().toStdString();

    // Then an ordinary copy is recorded, once.
    copyWithXclip("an ordinary copy after them");
    EXPECT_TRUE(spinUntil([&] {
        return recording.clips().first().title == QStringLiteral("an ordinary copy after them");
    })) << recording.recordingStatus().toStdString();
    spinUntil([] { return false; }, 500);
    QStringList titles;
    for (const ReceivedClip &clip : recording.clips())
        titles.append(clip.title);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("an ordinary copy after them"),
                                   QStringLiteral("many formats")}));
    // Waiting for an owner's answer would hold the loop up for a whole answer's wait at least;
    // what a busy machine adds to the loop's own work stays well under half of it.
    const auto answerWait = X11ClipboardReader::Limits{}.answer;
    std::printf("the event loop's longest gap: %lld ms\n",
                static_cast<long long>(gaps.longestMs()));
    EXPECT_LT(gaps.longestMs(), answerWait.count() / 2);
    L10n::setPreferredLanguagesOverride(std::nullopt);
}
