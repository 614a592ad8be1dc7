// The send tab's presenter over a real sharing model and the fake sharing service: drops, the
// enabling of "发送", sends that succeed, fail or are refused while the model is busy, and the
// unfinished uploads.
#include "sharing/screens/sendtabpresenter.h"
#include "sharing/sharingapierror.h"
#include "sharingtabsfixture.h"

#include <QDir>

using namespace wm;
using namespace wm::test;

namespace {

// Drives SendTabPresenter over the fixture's sharing model and page state, with FakeSharingService
// answering requests. A global environment is registered for the Chinese texts. The fixture's
// busy() and idle() hold and release the model, so tests can check what is refused while it is
// busy. sendAndWait presses "发送" and runs the event loop until the model is no longer busy. The
// three sentences below are compared exactly with the model's error.
[[maybe_unused]] ::testing::Environment *const chineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

const QString oneFileOnly = QStringLiteral("请每次发送一个文件。");
const QString notAFile = QStringLiteral("请选择不超过 1 GB 的单个文件。文件夹请先压缩。");
const QString waitFirst = QStringLiteral("请先等待当前传输完成。");

class SendTabTest : public SharingTabsFixture {
protected:
    // Built from the fixture's model and state, which the tests then change directly and read
    // back.
    SendTabPresenter tab{model(), state};

    // Presses "发送" and waits until the send has come back to the page.
    void sendAndWait()
    {
        // Only an enabled "发送" is pressed, so a failure here means the setup did not enable it.
        ASSERT_TRUE(tab.sendEnabled());
        bool ended = false;
        // Connected before send(), so a send that ends straight away is still seen. The state
        // object is the context, so the connection ends with it.
        const QMetaObject::Connection watch = QObject::connect(
            &model(), &SharingModel::isBusyChanged, &state, [&] { ended = !model().isBusy(); });
        tab.send();
        const bool done = spinUntil([&] { return ended; });
        // Disconnected before the assert can return, because the lambda refers to the local
        // variable ended.
        QObject::disconnect(watch);
        ASSERT_TRUE(done);
    }
};

} // namespace

TEST_F(SendTabTest, DropsTakeOneItemAsDroppedAndRefuseTheRest)
{
    const QUrl earlier = localFile(QStringLiteral("earlier.txt"), "e");
    const QUrl folder = QUrl::fromLocalFile(files->path());
    const QUrl other = localFile(QStringLiteral("other.txt"), "o");
    const QUrl web(QStringLiteral("https://example.com/photo.jpg"));
    const struct {
        const char *what;
        bool busy;
        QList<QUrl> urls;
        bool accepted;
        QUrl selected;
        std::optional<QString> error;
    } cases[] = {
        {"busy", true, {other}, false, earlier, std::nullopt},
        {"none", false, {}, false, earlier, std::nullopt},
        {"one file", false, {other}, true, other, std::nullopt},
        {"one folder, unchecked", false, {folder}, true, folder, std::nullopt},
        {"one web address, unchecked", false, {web}, true, web, std::nullopt},
        {"two", false, {other, folder}, false, earlier, oneFileOnly},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        // The choice and the error are reset for each row, and idle() at the end frees the model
        // for the next one.
        state.setSelectedFile(earlier);
        model().setError(std::nullopt);
        if (row.busy)
            busy();
        EXPECT_EQ(tab.acceptDrop(row.urls), row.accepted);
        EXPECT_EQ(state.selectedFile(), row.selected);
        EXPECT_EQ(model().error(), row.error);
        idle();
    }
}

TEST_F(SendTabTest, SendIsOnlyOfferedWithAFileAFriendAndAnIdleModel)
{
    const QUrl file = localFile(QStringLiteral("a.txt"), "a");
    // Without friends the card offers "添加好友", which leads to the friends tab.
    EXPECT_FALSE(tab.hasFriends());
    state.setSelectedFile(file);
    EXPECT_FALSE(tab.sendEnabled());
    // Switches the page state to the friends page.
    tab.addFriend();
    EXPECT_EQ(state.page(), SharingPageState::friendsPage);

    lists({ann.user(), bob.user()});
    ASSERT_TRUE(tab.hasFriends());
    ASSERT_EQ(tab.recipients().size(), 2);
    EXPECT_EQ(tab.recipients()[0].id, ann.user().id);
    // The label joins a name with an @-prefixed handle: "bob · @bob".
    EXPECT_EQ(tab.recipients()[1].label, QStringLiteral("bob · @bob"));

    const struct {
        const char *what;
        bool withFile;
        QString friendID;
        bool busy;
        bool enabled;
    } cases[] = {
        {"all there", true, bob.user().id, false, true},
        {"no file", false, bob.user().id, false, false},
        {"no recipient", true, QString(), false, false},
        {"recipient who is no friend", true, cyd.user().id, false, false},
        {"busy", true, bob.user().id, true, false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        state.setSelectedFile(row.withFile ? std::optional<QUrl>(file) : std::nullopt);
        state.setSelectedFriendID(row.friendID);
        if (row.busy)
            busy();
        EXPECT_EQ(tab.sendEnabled(), row.enabled);
        // Choosing a file depends only on whether the model is busy.
        EXPECT_EQ(tab.chooseEnabled(), !row.busy);
        idle();
    }
}

TEST_F(SendTabTest, ASentFileClearsTheChoiceAndKeepsTheRecipient)
{
    lists({ann.user()});
    state.setSelectedFriendID(ann.user().id);
    ASSERT_TRUE(tab.acceptDrop({localFile(QStringLiteral("hello.txt"), "hello")}));
    EXPECT_EQ(tab.dropSymbol(), QStringLiteral("doc"));
    EXPECT_EQ(tab.dropTitle(), QStringLiteral("hello.txt"));
    EXPECT_EQ(tab.chooseTitle(), QStringLiteral("更换文件"));

    sendAndWait();
    EXPECT_FALSE(model().error()) << model().error()->toStdString();
    // Exactly one upload request per send.
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("messages")).size(), 1);
    EXPECT_FALSE(state.selectedFile());
    EXPECT_EQ(state.selectedFriendID(), ann.user().id);
    EXPECT_EQ(tab.dropSymbol(), QStringLiteral("arrow.down.doc"));
    EXPECT_EQ(tab.dropTitle(), QStringLiteral("将照片、视频或文件拖到这里"));
    EXPECT_EQ(tab.chooseTitle(), QStringLiteral("选择文件"));
}

// The file went out but the refresh after it failed: the page must not keep offering the same
// file (a second press would send it twice), and the banner says that it was sent.
TEST_F(SendTabTest, ASentFileLeavesThePageWhenTheRefreshAfterItFails)
{
    lists({ann.user()});
    state.setSelectedFriendID(ann.user().id);
    ASSERT_TRUE(tab.acceptDrop({localFile(QStringLiteral("hello.txt"), "hello")}));
    service.clearRequests();
    // The next GET of "me", which is the refresh after the upload, fails with 503.
    service.failNext("GET", QStringLiteral("me"), FakeSharingService::error(503, {}));

    sendAndWait();
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("messages")).size(), 1);
    EXPECT_EQ(service.requestsTo("GET", QStringLiteral("me")).size(), 1);
    EXPECT_FALSE(state.selectedFile());
    EXPECT_FALSE(tab.sendEnabled());
    // The banner reports the send and appends the service's message for 503.
    EXPECT_EQ(model().error(), QStringLiteral("已发送，但分享列表暂时无法刷新：") +
                                   SharingAPIError::messageFor(503, {}));
    // The upload itself finished, so nothing is left pending.
    EXPECT_TRUE(model().pendingTransfers().isEmpty());
}

TEST_F(SendTabTest, WhatIsNoFileIsRefusedByTheModelAndStaysChosen)
{
    lists({ann.user()});
    state.setSelectedFriendID(ann.user().id);
    const QList<QUrl> dropped = {QUrl::fromLocalFile(files->path()),
                                 QUrl(QStringLiteral("https://example.com/photo.jpg"))};
    for (const QUrl &url : dropped) {
        SCOPED_TRACE(url.toString().toStdString());
        ASSERT_TRUE(tab.acceptDrop({url}));
        sendAndWait();
        // The folder and the web address are refused only now, and the choice is kept for the user
        // to change.
        EXPECT_EQ(model().error(), notAFile);
        EXPECT_EQ(state.selectedFile(), url);
    }
    // Neither refused send reached the service.
    EXPECT_TRUE(service.requestsTo("POST", QStringLiteral("messages")).isEmpty());
}

TEST_F(SendTabTest, ASendRefusedWhileBusyKeepsTheFileAndSaysWhy)
{
    lists({ann.user()});
    state.setSelectedFriendID(ann.user().id);
    const QUrl file = localFile(QStringLiteral("hello.txt"), "hello");
    state.setSelectedFile(file);
    // A stale sentence from before, then another operation takes the model between the
    // press and the send.
    model().setError(QStringLiteral("earlier failure"));
    busy();
    service.clearRequests();
    tab.send();
    // The refusal replaces the stale sentence with waitFirst.
    ASSERT_TRUE(spinUntil([&] { return model().error() == waitFirst; }));
    EXPECT_EQ(state.selectedFile(), file);
    // A refused send makes no request at all.
    EXPECT_TRUE(service.requests().isEmpty());

    // Once the model is free the same file goes.
    idle();
    sendAndWait();
    EXPECT_FALSE(model().error());
    EXPECT_FALSE(state.selectedFile());
}

TEST_F(SendTabTest, AnInterruptedUploadWaitsWithResumeAndCancel)
{
    lists({ann.user()});
    state.setSelectedFriendID(ann.user().id);
    const QUrl file = localFile(QStringLiteral("notes.txt"), "hello");
    state.setSelectedFile(file);
    // The upload fails, which leaves the transfer pending and keeps the file chosen.
    service.failNext("POST", QStringLiteral("messages"),
                     FakeSharingService::error(503, QStringLiteral("unavailable")));
    sendAndWait();
    ASSERT_TRUE(model().error());
    EXPECT_EQ(state.selectedFile(), file);
    ASSERT_EQ(tab.pendingRows().size(), 1);
    const PendingShare transfer = tab.pendingRows()[0].transfer;
    EXPECT_EQ(transfer.name, QStringLiteral("notes.txt"));
    // "hello" is 5 bytes.
    EXPECT_EQ(tab.pendingRows()[0].caption, QStringLiteral("发给 ann · 5 字节"));

    busy();
    EXPECT_FALSE(tab.transferActionsEnabled());
    tab.cancel(transfer); // refused: nothing starts while busy
    idle();
    // The cancel refused while busy left the transfer in place.
    EXPECT_EQ(model().pendingTransfers().size(), 1);

    // "继续" uploads it; a second interrupted one is dropped by "取消" without a question.
    tab.resume(transfer);
    ASSERT_TRUE(
        spinUntil([&] { return model().pendingTransfers().isEmpty() && !model().isBusy(); }));
    // The failed first upload and the resumed one make two POSTs.
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("messages")).size(), 2);

    service.failNext("POST", QStringLiteral("messages"),
                     FakeSharingService::error(503, QStringLiteral("unavailable")));
    sendAndWait();
    ASSERT_EQ(tab.pendingRows().size(), 1);
    tab.cancel(tab.pendingRows()[0].transfer);
    ASSERT_TRUE(
        spinUntil([&] { return model().pendingTransfers().isEmpty() && !model().isRefreshing(); }));
    // An empty Outgoing folder shows that cancelling also removed the transfer's staged copy.
    EXPECT_TRUE(QDir(model().root() + QStringLiteral("/Outgoing"))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                    .isEmpty());
}

TEST_F(SendTabTest, TheTrashOfASentFileAsksThePageToConfirm)
{
    SharingMessage message;
    message.id = QStringLiteral("m1");
    message.byteCount = 1000;
    // 1000 bytes is shown as 1 KB.
    EXPECT_EQ(tab.sentCaption(message), QStringLiteral("已发送 · 1 KB"));
    busy();
    tab.askToDelete(message);
    // Refused while busy: no confirmation is asked.
    EXPECT_FALSE(state.confirmDelete());
    idle();
    tab.askToDelete(message);
    // Once idle, the message is stored and the page is asked to confirm.
    EXPECT_EQ(state.messageToDelete(), message);
    EXPECT_TRUE(state.confirmDelete());
}
