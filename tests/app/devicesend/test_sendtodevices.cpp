// `wrenmantle --send-to-devices`: the command line, the request as it travels to the running
// application, the clipboard made of it, the services provider over a real receiver model and
// the delegate holding a send until the model has started.
#include "app/deviceservicesprovider.h"
#include "app/sendtodevicesrequest.h"
#include "app/singleinstance.h"
#include "core/localizedtext.h"
#include "receivertesthelpers.h"
#include "shellfixture.h"
#include "support/errorof.h"

#include "core/errordescription.h"

#include <QDir>
#include <QTimer>
#include <future>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace wm {
namespace {

// Tests the send-to-devices path from command line to device. `SendToDevicesRequest::parse` turns
// command-line names into absolute paths, `toArguments`/`fromArguments` carry a request to the
// running instance, and `bundle` builds the clipboard data from it. `ReceiverDeviceServices`
// applies a request to a real `ReceiverModel`, and `WrenmantleAppDelegate` holds a send while the
// receiver reports loading. The last test runs `SingleInstance::forwardAndWait` on a worker thread
// against a listening instance whose answer comes late, and against a socket nobody serves.
QStringList paths(const std::optional<SendToDevicesRequest> &request)
{
    // A refused parse becomes the single marker "<refused>", so a case expecting refusal is
    // compared as a list like any other.
    return request ? request->paths : QStringList{QStringLiteral("<refused>")};
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened yields a marker rather than empty bytes, so two unreadable
    // names still compare unequal to real content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Names are resolved as the system resolves them: "work/lnk/../target.txt" is the file beside
// the link's target (what `cat` shows), not "work/target.txt" as cleaning the text would give.
TEST(SendToDevicesRequest, NamesBecomeAbsolutePathsAsTheSystemResolvesThem)
{
    const auto dir = test::makeTempDir();
    // Canonical, so the expected strings hold no link in the temp folder's own path and match the
    // resolved paths parse returns.
    const QString root = QFileInfo(dir->path()).canonicalFilePath();
    const QString here = root + "/work";
    ASSERT_TRUE(QDir().mkpath(here) && QDir().mkpath(root + "/other/deep"));
    // work/lnk points at other/deep, so from work "lnk/.." is other and "lnk/../target.txt" is
    // other/target.txt.
    ASSERT_TRUE(QFile::link(root + "/other/deep", here + "/lnk"));
    // The two target.txt files hold different bytes, so the content check at the end tells which
    // one a name reached.
    for (const auto &[path, bytes] : QList<std::pair<QString, QByteArray>>{
             {here + "/target.txt", "beside the link"},
             {root + "/other/target.txt", "beside the target"},
             {root + "/b c.txt", "up"}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    struct Case {
        QStringList arguments;
        QStringList expected;
    };
    // Traced: "lnk/../target.txt" from work goes through the link to other/deep, then up to other,
    // giving other/target.txt. A bare link name is kept, with its trailing slash dropped. A name
    // under a missing folder is kept unresolved. After "--", dashed words are names. A dashed word
    // before it, or after a name, and an empty name are refused. No arguments gives an empty list,
    // not a refusal.
    const QList<Case> cases = {
        {{"./a.bin"}, {here + "/a.bin"}},
        {{"../b c.txt", "/etc/hosts"}, {root + "/b c.txt", "/etc/hosts"}},
        {{"lnk/../target.txt"}, {root + "/other/target.txt"}},
        {{here + "/lnk/../target.txt"}, {root + "/other/target.txt"}},
        {{"lnk/.."}, {root + "/other"}},
        {{"lnk", "lnk/"}, {here + "/lnk", here + "/lnk"}}, // the name given, not its target
        {{"gone/x/../a.bin"}, {here + "/gone/x/../a.bin"}}, // refused later by this name
        {{"--", "-x", "--help"}, {here + "/-x", here + "/--help"}},
        {{"-x"}, {"<refused>"}},
        {{"a", "--verbose"}, {"<refused>"}},
        {{""}, {"<refused>"}},
        {{}, {}},
    };
    // The streamed arguments name the failing case.
    for (const Case &c : cases)
        EXPECT_EQ(paths(SendToDevicesRequest::parse(c.arguments, here)), c.expected)
            << c.arguments.join(' ').toStdString();

    // What is sent is what opening the name from the working folder reads.
    const auto request = SendToDevicesRequest::parse({"lnk/../target.txt"}, here);
    ASSERT_TRUE(request);
    // The reference reads the unresolved name, so the system itself decides which file it is.
    EXPECT_EQ(contentOf(request->paths.first()), contentOf(here + "/lnk/../target.txt"));
    EXPECT_EQ(contentOf(request->paths.first()), QByteArray("beside the target"));
}

TEST(SendToDevicesRequest, TravelsAsArgumentsAndRefusesAnyOtherList)
{
    SendToDevicesRequest text;
    // A byte that is not UTF-8 and an embedded NUL, with the length given so the NUL is kept: the
    // round trip must carry raw bytes.
    text.text = QByteArray("h\xff\0llo", 6);
    const auto back = SendToDevicesRequest::fromArguments(text.toArguments());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, text.text);

    SendToDevicesRequest files;
    files.paths = {"/a/b.bin", "/c"};
    EXPECT_EQ(SendToDevicesRequest::fromArguments(files.toArguments())->paths, files.paths);

    // Refused: empty, no kind, another verb, a kind without payload, text that is not base64, an
    // extra argument after the text, and an unknown kind.
    for (const QStringList &bad : QList<QStringList>{
             {},
             {"send-to-devices"},
             {"reopen", "files", "/a"},
             {"send-to-devices", "files"},
             {"send-to-devices", "text", "not base64!"},
             {"send-to-devices", "text", "aGk=", "extra"},
             {"send-to-devices", "run", "/bin/sh"}})
        EXPECT_FALSE(SendToDevicesRequest::fromArguments(bad)) << bad.join(' ').toStdString();
}

TEST(SendToDevicesRequest, TheClipboardHoldsTheTextOrTheFilesAndRefusesBadInput)
{
    // Sentences are compared in Simplified Chinese; the override is cleared at the end of the
    // test.
    L10n::setPreferredLanguagesOverride(QStringList{"zh-Hans"});
    const auto dir = test::makeTempDir();
    const QString file = dir->filePath("a b.bin");
    QFile(file).open(QIODevice::WriteOnly);
    const QString fifo = dir->filePath("pipe");
    // A named pipe, so the case list has a file that is not a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    SendToDevicesRequest text;
    text.text = QByteArray("你好");
    // Text goes under the UTF-8 plain-text type with its bytes unchanged.
    EXPECT_EQ(text.bundle().value("text/plain;charset=utf-8"), QByteArray("你好"));

    SendToDevicesRequest selection;
    selection.paths = {file, dir->path()};
    // Each path, folders included, is a file URL as `toEncoded` writes it (the space
    // percent-encoded), each followed by CRLF.
    EXPECT_EQ(selection.bundle().value("text/uri-list"),
              QUrl::fromLocalFile(file).toEncoded() + "\r\n" +
                  QUrl::fromLocalFile(dir->path()).toEncoded() + "\r\n");

    struct Case {
        SendToDevicesRequest request;
        QString sentence;
    };
    SendToDevicesRequest notUtf8, missing, pipe, device, relative;
    notUtf8.text = QByteArray("\xc3\x28");
    missing.paths = {dir->filePath("gone.bin")};
    pipe.paths = {fifo};
    device.paths = {"/dev/null"};
    relative.paths = {"a.bin"};
    // Invalid UTF-8 gets the encoding sentence. A missing or relative name gets the name, a colon
    // and the system's ENOENT text. A pipe and a device get the manual-import sentence.
    const QList<Case> cases = {
        {notUtf8, tr8("文字编码无效。")},
        {missing, dir->filePath("gone.bin") + ": " + systemErrorText(ENOENT)},
        {pipe, tr8("此内容需要手动导入收藏。")},
        {device, tr8("此内容需要手动导入收藏。")},
        {relative, "a.bin: " + systemErrorText(ENOENT)},
    };
    // errorOf runs the call and returns the sentence of the error it threw.
    for (const Case &c : cases)
        EXPECT_EQ(test::errorOf([&] { c.request.bundle(); }), c.sentence);
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

// ---- the services provider over a real receiver model ------------------------------------------

class DeviceServices : public ::testing::Test {
protected:
    // Each test runs in Chinese; TearDown clears the override even when an assertion ends the test
    // early.
    void SetUp() override { L10n::setPreferredLanguagesOverride(QStringList{"zh-Hans"}); }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    // Resetting the fixture's inboxSenders before makeModel gives a model without a device sender;
    // paired gives a fresh configuration named "Desk".
    std::unique_ptr<ReceiverModel> model(bool paired, bool withSender = true)
    {
        if (!withSender)
            fixture.inboxSenders.reset();
        return fixture.makeModel(
            paired ? std::optional(PairingConfiguration::makeNew("Desk", std::nullopt))
                   : std::nullopt,
            /*allowsNetworking=*/true);
    }

    test::ReceiverFixture fixture;
    // Counts calls of the callback handed to ReceiverDeviceServices.
    int windows = 0;
};

TEST_F(DeviceServices, UnpairedTheDevicesSectionShowsTheSentenceAndNothingIsRead)
{
    const auto receiver = model(false);
    ReceiverDeviceServices services(*receiver, [this] { ++windows; });
    SendToDevicesRequest request;
    request.paths = {"/nonexistent/a.bin"};
    const QString sentence = tr8("请先在设备页连接 iPhone 或 iPad。");
    // The path does not exist, yet the answer is the pairing sentence, not a read error: nothing
    // is opened before pairing is checked.
    EXPECT_EQ(services.sendToMyDevices(request), sentence);
    EXPECT_EQ(receiver->error(), sentence);
    EXPECT_EQ(receiver->sendError(), sentence);
    EXPECT_EQ(receiver->section(), "设备");
    EXPECT_FALSE(receiver->showDeviceSend());
    EXPECT_EQ(windows, 1);
}

TEST_F(DeviceServices, TextGoesOutWithoutAWindowAndIsInTheHistory)
{
    const auto receiver = model(true);
    ReceiverDeviceServices services(*receiver, [this] { ++windows; });
    SendToDevicesRequest request;
    request.text = QByteArray("hello");
    // Paired text is sent at once: no failure, one send, the clip titled with the text, no window,
    // no sheet.
    EXPECT_EQ(services.sendToMyDevices(request), std::nullopt);
    ASSERT_NE(fixture.inboxSenders->last, nullptr);
    ASSERT_EQ(fixture.inboxSenders->last->sent.size(), 1);
    ASSERT_FALSE(receiver->clips().isEmpty());
    EXPECT_EQ(receiver->clips().first().title, "hello");
    EXPECT_EQ(windows, 0);
    EXPECT_FALSE(receiver->showDeviceSend());
}

TEST_F(DeviceServices, FilesShowTheSheetAndBadInputWhilePairedShowsItWithTheSentence)
{
    const auto receiver = model(true);
    ReceiverDeviceServices services(*receiver, [this] { ++windows; });
    const auto dir = test::makeTempDir();
    const QString file = dir->filePath("a.bin");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // 9 MiB, above the 8 MiB text limit used below; as a file it is still accepted and waits
        // as a pending clipboard file.
        out.write(QByteArray(9 * 1024 * 1024, 'x'));
    }
    SendToDevicesRequest files;
    files.paths = {file};
    EXPECT_EQ(services.sendToMyDevices(files), std::nullopt);
    ASSERT_EQ(receiver->pendingClipboardFiles().size(), 1);
    EXPECT_EQ(receiver->pendingClipboardFiles().first().name, "a.bin");
    EXPECT_EQ(receiver->sendStatus(), "文件需要准备后发送");
    EXPECT_TRUE(receiver->showDeviceSend());
    EXPECT_EQ(windows, 1);

    // Over the clip limit: the capture's sentence, nothing sent, the sheet with the sentence.
    receiver->setShowDeviceSend(false);
    SendToDevicesRequest large;
    // One byte over 8 MiB.
    large.text = QByteArray(8 * 1024 * 1024 + 1, 'a');
    const QString sentence = tr8("内容超过 8 MiB，请作为文件发送");
    EXPECT_EQ(services.sendToMyDevices(large), sentence);
    EXPECT_EQ(receiver->sendError(), sentence);
    EXPECT_TRUE(receiver->showDeviceSend());
    EXPECT_EQ(windows, 2);
    // Neither request reached the sender: the file waits for preparation and the text was refused.
    EXPECT_TRUE(fixture.inboxSenders->last->sent.isEmpty());
}

TEST_F(DeviceServices, WithoutADeviceSenderTheClipStaysInTheHistoryAndTheSheetOpens)
{
    const auto receiver = model(true, /*withSender=*/false);
    ReceiverDeviceServices services(*receiver, [this] { ++windows; });
    SendToDevicesRequest request;
    request.text = QByteArray("kept");
    // Without a sender the answer is the connect sentence, yet the clip is still recorded and the
    // sheet opened.
    EXPECT_EQ(services.sendToMyDevices(request), tr8("请先连接你的设备。"));
    EXPECT_EQ(receiver->clips().first().title, "kept");
    EXPECT_TRUE(receiver->showDeviceSend());
    EXPECT_EQ(windows, 1);
}

// ---- the delegate and the single-instance socket ----------------------------------------------

class RecordingServices : public DeviceServicesProvider {
public:
    // Records each request's paths and answers with whatever the test set.
    std::optional<QString> sendToMyDevices(const SendToDevicesRequest &request) override
    {
        requests.append(request.paths);
        return answer;
    }
    QList<QStringList> requests;
    std::optional<QString> answer;
};

TEST(SendToDevicesDelegate, ASendWaitsForTheReceiverToStartAndAnswersOnce)
{
    test::ShellFixture f;
    RecordingServices *services = nullptr;
    WrenmantleAppDelegate::Neighbours n = test::fixtureNeighbours(f);
    n.receiver = &f.receiver;
    // Called while the delegate finishes launching; the raw pointer observes the object the
    // delegate then owns, and the preset "refused" shows the provider's answer is passed back.
    n.servicesProvider = [&services](std::function<void()>) {
        auto made = std::make_unique<RecordingServices>();
        services = made.get();
        services->answer = QStringLiteral("refused");
        return made;
    };
    WrenmantleAppDelegate delegate(std::move(n));
    delegate.applicationDidFinishLaunching();
    ASSERT_NE(services, nullptr);

    QList<std::optional<QString>> answers;
    const auto answer = [&answers](const std::optional<QString> &failure) {
        answers.append(failure);
    };
    SendToDevicesRequest request;
    request.paths = {"/tmp/a.bin"};
    // While loading, the send is held, and a change signal that still reports loading does not
    // release it.
    f.receiver.loadingValue = true;
    delegate.sendToDevices(request.toArguments(), answer);
    Q_EMIT f.receiver.changed();
    EXPECT_TRUE(services->requests.isEmpty());
    EXPECT_TRUE(answers.isEmpty());

    f.receiver.loadingValue = false;
    // Two change signals after loading ends deliver the held send once and answer it once.
    Q_EMIT f.receiver.changed();
    Q_EMIT f.receiver.changed();
    EXPECT_EQ(services->requests, QList<QStringList>{request.paths});
    EXPECT_EQ(answers, (QList<std::optional<QString>>{QStringLiteral("refused")}));

    // A list that is no request is answered and sends nothing.
    delegate.sendToDevices({"send-to-devices", "run", "/bin/sh"}, answer);
    EXPECT_EQ(services->requests.size(), 1);
    ASSERT_EQ(answers.size(), 2);
    EXPECT_TRUE(answers[1].has_value());
}

TEST(SendToDevicesSocket, TheSenderGetsTheInstancesAnswer)
{
    const auto dir = test::makeTempDir();
    const QString socket = dir->filePath("instance");
    SingleInstance instance(socket);
    ASSERT_TRUE(instance.listen());
    QList<QStringList> received;
    QObject::connect(&instance, &SingleInstance::sendRequested,
                     [&](const QStringList &arguments, const SingleInstance::Answer &answer) {
                         received.append(arguments);
                         // Answered later, as after a slow start-up.
                         QTimer::singleShot(200, [answer, arguments] {
                             answer(arguments.value(1) == "text"
                                        ? std::optional<QString>("文字编码无效。")
                                        : std::nullopt);
                         });
                     });
    SendToDevicesRequest text;
    // 6 MiB of text, so a large argument list crosses the socket.
    text.text = QByteArray(6 * 1024 * 1024, 'z');
    SendToDevicesRequest files;
    files.paths = {"/tmp/a.bin"};
    // The sender blocks: it runs on a thread of its own while this one serves the socket.
    for (const auto &[request, failure] :
         QList<std::pair<SendToDevicesRequest, std::optional<QString>>>{
             {text, QStringLiteral("文字编码无效。")}, {files, std::nullopt}}) {
        // forwardAndWait blocks, so it runs on its own thread while spinUntil turns this thread's
        // event loop for the socket and the timer.
        auto sending = std::async(std::launch::async, [socket, arguments = request.toArguments()] {
            return SingleInstance::forwardAndWait(socket, arguments);
        });
        ASSERT_TRUE(test::spinUntil([&sending] {
            return sending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }));
        const SingleInstance::Reply reply = sending.get();
        EXPECT_TRUE(reply.running);
        EXPECT_EQ(reply.failure, failure);
    }
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(SendToDevicesRequest::fromArguments(received[0])->text, text.text);

    const SingleInstance::Reply none =
        SingleInstance::forwardAndWait(dir->filePath("nobody"), files.toArguments(), 500);
    EXPECT_FALSE(none.running);
}

} // namespace
} // namespace wm
