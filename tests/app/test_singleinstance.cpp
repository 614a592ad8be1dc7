// One running instance per user: a later launch hands its arguments over and ends.
#include "app/singleinstance.h"
#include "support/testhelpers.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrent>
#include <gtest/gtest.h>
#include <memory>

namespace wm {
namespace {

// A later launch's hand-over blocks until the running instance answers, and here both ends share
// one thread's event loop, so the launch runs on a pool thread while the loop spins. `heldUpMs`
// holds the loop up first, as a busy running instance is.
template <typename Launch>
auto whileSpinning(Launch launch, int heldUpMs = 0)
{
    auto launched = QtConcurrent::run(std::move(launch));
    QThread::msleep(heldUpMs); // nothing of the running side reads meanwhile
    test::spinUntil([&] { return launched.isFinished(); }, 120'000);
    EXPECT_TRUE(launched.isFinished());
    return launched.result();
}

bool forwardWhileSpinning(const QString &path, const QStringList &arguments,
                          int boundMs = 60'000, int heldUpMs = 0)
{
    return whileSpinning([=] { return SingleInstance::forward(path, arguments, boundMs); },
                         heldUpMs);
}

SingleInstance::Reply askWhileSpinning(const QString &path, const QStringList &arguments,
                                       int boundMs = 60'000, int heldUpMs = 0)
{
    return whileSpinning(
        [=] { return SingleInstance::forwardAndWait(path, arguments, boundMs); }, heldUpMs);
}

// A folder of its own for the socket, and the running instance once it listens.
class SingleInstanceTest : public ::testing::Test {
protected:
    void listen()
    {
        running = std::make_unique<SingleInstance>(path);
        ASSERT_TRUE(running->listen());
        received = std::make_unique<QSignalSpy>(running.get(), &SingleInstance::argumentsReceived);
    }

    std::unique_ptr<QTemporaryDir> dir = test::makeTempDir();
    const QString path = dir->filePath(QStringLiteral("instance"));
    std::unique_ptr<SingleInstance> running;
    std::unique_ptr<QSignalSpy> received;
};

TEST_F(SingleInstanceTest, SecondLaunchForwardsItsUrlAndTheFirstReceivesIt)
{
    listen();
    // The second launch: it cannot become the running instance, so it forwards and ends.
    SingleInstance second(path);
    EXPECT_FALSE(second.listen());
    EXPECT_TRUE(second.anotherInstanceAnswers());
    const QStringList launch{QStringLiteral("wrenmantle"),
                             QStringLiteral("wrenmantle://friend?data=abc")};
    EXPECT_TRUE(forwardWhileSpinning(path, SingleInstance::forwardedArguments(launch)));
    ASSERT_TRUE(test::spinUntil([&] { return received->count() == 1; }));
    EXPECT_EQ(received->at(0).at(0).toStringList(),
              QStringList{QStringLiteral("wrenmantle://friend?data=abc")});

    // A launch without URLs asks for a reopen.
    EXPECT_TRUE(forwardWhileSpinning(
        path, SingleInstance::forwardedArguments({QStringLiteral("wrenmantle")})));
    ASSERT_TRUE(test::spinUntil([&] { return received->count() == 2; }));
    EXPECT_EQ(received->at(1).at(0).toStringList(), QStringList{QStringLiteral("reopen")});
}

// A desktop action is answered as a send is: the launch waits for the running instance's answer
// and gets its failure's sentence. Only ("action", NAME) is an action; other shapes are plain
// forwarded arguments.
TEST_F(SingleInstanceTest, ActionRequestsWaitForTheRunningInstancesAnswer)
{
    listen();
    QStringList names;
    QObject::connect(running.get(), &SingleInstance::actionRequested,
                     [&](const QString &name, const SingleInstance::Answer &answer) {
                         names << name;
                         // Answered later, as an action waiting for the start-up would be.
                         QTimer::singleShot(50, [name, answer] {
                             answer(name == QLatin1String("history-panel")
                                        ? std::nullopt
                                        : std::optional<QString>(QStringLiteral("no such action")));
                         });
                     });
    const QString action = QString::fromLatin1(SingleInstance::actionRequest);

    SingleInstance::Reply reply = askWhileSpinning(path, {action, QStringLiteral("history-panel")});
    EXPECT_TRUE(reply.running);
    EXPECT_FALSE(reply.failure.has_value());
    reply = askWhileSpinning(path, {action, QStringLiteral("nothing")});
    EXPECT_TRUE(reply.running);
    EXPECT_EQ(reply.failure, QStringLiteral("no such action"));
    EXPECT_EQ(names, (QStringList{QStringLiteral("history-panel"), QStringLiteral("nothing")}));

    // Without a name, or with more than one, it is no action.
    EXPECT_TRUE(forwardWhileSpinning(path, {action}));
    EXPECT_TRUE(forwardWhileSpinning(path, {action, QStringLiteral("a"), QStringLiteral("b")}));
    ASSERT_TRUE(test::spinUntil([&] { return received->count() == 2; }));
    EXPECT_EQ(names.size(), 2);
}

TEST_F(SingleInstanceTest, NothingRunningMeansNoForwardAndALeftoverSocketIsReplaced)
{
    EXPECT_FALSE(SingleInstance::forward(path, {QStringLiteral("reopen")}, 500));

    // A process that ended without cleaning up leaves its socket file behind.
    {
        QFile leftover(path);
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    }
    listen();
    EXPECT_TRUE(forwardWhileSpinning(path, {QStringLiteral("reopen")}));
}

// A running instance whose loop is held up (a loaded machine, a long step) for longer than a
// later launch's connection bound still gets what the launch hands over, a URL or a send with a
// text of the clip limit: the launch waits for it instead of starting a second instance.
TEST_F(SingleInstanceTest, ABusyInstanceStillTakesWhatALaterLaunchHandsOver)
{
    listen();
    QStringList sent;
    QObject::connect(running.get(), &SingleInstance::sendRequested,
                     [&](const QStringList &arguments, const SingleInstance::Answer &answer) {
                         sent = arguments;
                         answer(std::nullopt);
                     });
    constexpr int connectionBoundMs = 200;
    constexpr int heldUpMs = 5 * connectionBoundMs;

    EXPECT_TRUE(forwardWhileSpinning(path, {QStringLiteral("reopen")}, connectionBoundMs, heldUpMs));
    ASSERT_TRUE(test::spinUntil([&] { return received->count() == 1; }));

    const QStringList send{QString::fromLatin1(SingleInstance::sendToDevicesRequest),
                           QString(8 * 1024 * 1024, QLatin1Char('a'))};
    const SingleInstance::Reply reply = askWhileSpinning(path, send, connectionBoundMs, heldUpMs);
    EXPECT_TRUE(reply.running);
    EXPECT_FALSE(reply.failure.has_value());
    EXPECT_EQ(sent, send);
}

TEST_F(SingleInstanceTest, MalformedOrOversizedMessagesAreDropped)
{
    listen();

    const QByteArray messages[] = {
        QByteArray("\x00\x00\x00\x05{\"a\":", 9), // not an array
        QByteArray("\x00\x00\x00\x03[1]", 7),     // not texts
        QByteArray("\x7f\xff\xff\xff", 4),        // far too long
    };
    for (const QByteArray &message : messages) {
        QLocalSocket socket;
        socket.connectToServer(path);
        ASSERT_TRUE(socket.waitForConnected(60'000));
        socket.write(message);
        socket.flush();
        test::spinUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; });
        EXPECT_EQ(socket.state(), QLocalSocket::UnconnectedState);
    }
    EXPECT_EQ(received->count(), 0);
}

// Qt's own options and their values are no links: a later launch on another display reopens
// the window.
TEST(SingleInstance, ForwardedArgumentsKeepUrlsInOrderAndSkipOptions)
{
    const struct {
        QStringList launch;
        QStringList forwarded;
    } cases[] = {
        {{"wrenmantle", "-platform", "offscreen", "wrenmantle://file/s/a",
          "wrenmantle://friend?data=b"},
         {"wrenmantle://file/s/a", "wrenmantle://friend?data=b"}},
        {{"wrenmantle", "-platform", "offscreen", "-display", ":1"}, {"reopen"}},
        {{"wrenmantle", "--display=:1", "-name", "a:b"}, {"reopen"}},
        {{"wrenmantle", "--send-to-devices", "a:b.txt"}, {"send-to-devices"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.launch.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(SingleInstance::forwardedArguments(c.launch), c.forwarded);
    }
}

} // namespace
} // namespace wm
