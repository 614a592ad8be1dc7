// The sharing page's frame without widgets, over real sharing models and the fake sharing
// service: header and content with and without a profile, the progress card, the recipient
// repair, the two confirmations, the guest panel as the page hosts it, and friend codes read
// from pictures (good, hostile and oversized ones).
#include "sharing/screens/friendcodepicture.h"
#include "sharing/screens/friendstabpresenter.h"
#include "sharing/screens/guestwelcomepresenter.h"
#include "sharing/screens/sharingidentityadapter.h"
#include "sharingaccountportfakes.h"
#include "sharingpagefixture.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace wm;
using namespace wm::test;

namespace {

[[maybe_unused]] ::testing::Environment *const chineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

const QString noCode = QStringLiteral("图片中没有找到 Wrenmantle 好友码。");
using Content = SharingPagePresenter::Content;

class SharingPageTest : public ::testing::Test, public SharingPageFixture {
protected:
    SharingPageState state;
};

// A PNG whose header declares `width` × `height` grey pixels, followed by one compressed row
// only: the header alone tells the size.
QByteArray pngDeclaring(quint32 width, quint32 height)
{
    const auto chunk = [](const QByteArray &type, const QByteArray &data) -> QByteArray {
        QByteArray out(4, '\0');
        qToBigEndian(quint32(data.size()), out.data());
        out += type + data;
        const QByteArray typed = type + data;
        QByteArray crc(4, '\0');
        qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()),
                                   uInt(typed.size()))),
                     crc.data());
        return out + crc;
    };
    QByteArray header(13, '\0');
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    header[8] = 1; // bit depth
    header[9] = 0; // grey
    const QByteArray row(1 + (width + 7) / 8, '\0');
    const QByteArray compressed = qCompress(row).mid(4); // zlib stream without Qt's length
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += chunk("IHDR", header);
    png += chunk("IDAT", compressed);
    png += chunk("IEND", {});
    return png;
}

} // namespace

TEST_F(SharingPageTest, WithoutAProfileOnlyTheGuestPanelAndTheBannerShow)
{
    SharingPerson me(service, {});
    SharingPagePresenter page(*me.model, state);
    EXPECT_FALSE(page.hasProfile());
    EXPECT_EQ(page.content(), Content::guest);

    // The banner shows the model's error above the guest panel too, and closing it clears it.
    me.model->setError(QStringLiteral("出错了"));
    EXPECT_EQ(page.errorText(), QStringLiteral("出错了"));
    page.dismissError();
    EXPECT_FALSE(me.model->error());
    EXPECT_FALSE(page.errorText());

    // Busy without a profile: the guest panel replaces everything, the progress card too.
    me.model->publicLinkSession(false);
    ASSERT_TRUE(me.model->isBusy());
    EXPECT_FALSE(page.showsProgressCard());
    EXPECT_FALSE(page.refreshEnabled());
    me.model->clearBusy();

    // Once a profile is published the tabs appear and `page` keeps its value.
    state.setPage(SharingPageState::sendPage);
    run(me.model->prepareIdentity());
    ASSERT_TRUE(page.hasProfile());
    EXPECT_EQ(page.content(), Content::send);
}

TEST_F(SharingPageTest, EveryPageValueShowsOneTabAndUnknownOnesShowFriends)
{
    SharingPerson me(service, QStringLiteral("me_user"));
    SharingPagePresenter page(*me.model, state);
    const struct {
        QString page;
        Content content;
        QString highlighted; // empty: no tab
    } cases[] = {
        {QStringLiteral("收件箱"), Content::inbox, QStringLiteral("收件箱")},
        {QStringLiteral("发送"), Content::send, QStringLiteral("发送")},
        {QStringLiteral("好友"), Content::friends, QStringLiteral("好友")},
        {QStringLiteral("Inbox"), Content::friends, {}},
        {QStringLiteral("收件箱 "), Content::friends, {}},
        {QString(), Content::friends, {}},
    };
    EXPECT_EQ(state.page(), SharingPageState::inboxPage); // the page opens on the inbox
    for (const auto &each : cases) {
        state.setPage(each.page);
        EXPECT_EQ(page.content(), each.content) << each.page.toStdString();
        for (const QString &tab : SharingPageState::tabs())
            EXPECT_EQ(page.tabSelected(tab), tab == each.highlighted)
                << each.page.toStdString() << " / " << tab.toStdString();
    }
    // The inbox's empty state leads to the friends tab.
    state.setPage(SharingPageState::inboxPage);
    page.showFriendsTab();
    EXPECT_EQ(page.content(), Content::friends);
    EXPECT_TRUE(page.tabSelected(SharingPageState::friendsPage));
}

TEST_F(SharingPageTest, TheProgressCardShowsOnlyWhileBusyWithTheLabelOrConnecting)
{
    SharingPerson me(service, QStringLiteral("me_user"));
    SharingPerson amy(service, QStringLiteral("amy_01"));
    befriend(me, amy);
    SharingPagePresenter page(*me.model, state);
    EXPECT_FALSE(page.showsProgressCard());
    EXPECT_TRUE(page.refreshEnabled());

    me.model->publicLinkSession(false);
    EXPECT_TRUE(page.showsProgressCard());
    EXPECT_FALSE(page.refreshEnabled());
    EXPECT_EQ(page.progressText(), QStringLiteral("正在连接…")); // nothing transferred yet
    me.model->clearBusy();

    // A label of the model is shown as it is.
    send(amy, me, QStringLiteral("a.txt"), "hello");
    ASSERT_EQ(me.model->inbox().size(), 1);
    run(me.model->download(me.model->inbox().first()));
    ASSERT_FALSE(me.model->transferLabel().isEmpty());
    me.model->publicLinkSession(false);
    EXPECT_EQ(page.progressText(), me.model->transferLabel());
    EXPECT_DOUBLE_EQ(page.progress(), me.model->progress());
    me.model->clearBusy();
    EXPECT_FALSE(page.showsProgressCard());
}

TEST_F(SharingPageTest, TheRecipientMovesToTheFirstFriendWhenTheChosenOneGoes)
{
    SharingPerson me(service, QStringLiteral("me_user"));
    const SharingUser first = strangerUser(QStringLiteral("first"));
    const SharingUser second = strangerUser(QStringLiteral("second"));
    SharingPagePresenter page(*me.model, state);

    // With no friends the first refresh leaves the selection empty.
    page.appeared();
    waitForRefresh(*me.model);
    QCoreApplication::processEvents();
    EXPECT_EQ(state.selectedFriendID(), QString());

    // Friends arrive: the first one is chosen.
    service.setFriends(me.user().id, FriendList{{first, second}, {}, {}});
    page.refreshPressed();
    ASSERT_TRUE(spinUntil([&] { return me.model->friends().size() == 2; }));
    EXPECT_EQ(state.selectedFriendID(), first.id);

    // A chosen friend that stays is kept; one that goes gives way to the first remaining.
    state.setSelectedFriendID(second.id);
    service.setFriends(me.user().id, FriendList{{second, first}, {}, {}});
    page.activated();
    waitForRefresh(*me.model);
    QCoreApplication::processEvents();
    EXPECT_EQ(state.selectedFriendID(), second.id);
    service.setFriends(me.user().id, FriendList{{first}, {}, {}});
    page.refreshPressed();
    ASSERT_TRUE(spinUntil([&] { return me.model->friends().size() == 1; }));
    EXPECT_EQ(state.selectedFriendID(), first.id);

    // The appear-time refresh repairs a selection even when the list stays the same ...
    waitForRefresh(*me.model);
    state.setSelectedFriendID(QStringLiteral("someone else"));
    page.appeared();
    ASSERT_TRUE(spinUntil([&] { return state.selectedFriendID() == first.id; }));

    // ... unless the page has gone meanwhile; leaving also stops the nearby search.
    waitForRefresh(*me.model);
    state.setSelectedFriendID(QStringLiteral("someone else"));
    page.appeared();
    page.disappeared();
    waitForRefresh(*me.model);
    QCoreApplication::processEvents();
    EXPECT_EQ(state.selectedFriendID(), QStringLiteral("someone else"));
    EXPECT_TRUE(me.model->nearbyUsers().isEmpty());
}

TEST_F(SharingPageTest, TheDialogsActOnTheirTargetAndAlwaysClearIt)
{
    SharingPerson me(service, QStringLiteral("me_user"));
    SharingPerson amy(service, QStringLiteral("amy_01"));
    befriend(me, amy);
    send(amy, me, QStringLiteral("one.txt"), "one");
    send(amy, me, QStringLiteral("two.txt"), "two");
    ASSERT_EQ(me.model->inbox().size(), 2);
    run(me.model->download(me.model->inbox().at(0)));
    ASSERT_EQ(me.model->savedFiles().size(), 1);
    const LocalSharedFile saved = me.model->savedFiles().first();
    SharingPagePresenter page(*me.model, state);

    // "取消" clears the message; the dialog's end clears its flag; nothing is deleted.
    const SharingMessage message = me.model->inbox().at(1);
    page.askToDeleteMessage(message);
    EXPECT_EQ(state.messageToDelete(), message);
    EXPECT_TRUE(state.confirmDelete());
    page.cancelDeleteMessage();
    page.deleteDialogClosed();
    EXPECT_FALSE(state.messageToDelete());
    EXPECT_FALSE(state.confirmDelete());

    // "删除分享" returns at once and the deletion completes in the background.
    service.clearRequests();
    page.askToDeleteMessage(message);
    page.confirmDeleteMessage();
    EXPECT_FALSE(state.messageToDelete());
    ASSERT_TRUE(spinUntil([&] { return me.model->inbox().size() == 1; }));
    EXPECT_EQ(service.requestsTo("DELETE", QStringLiteral("messages/") + message.id).size(), 1);

    // A confirmation without a target only clears.
    service.clearRequests();
    page.confirmDeleteMessage();
    page.confirmRemoveDownload();
    QCoreApplication::processEvents();
    EXPECT_TRUE(service.requests().isEmpty());

    // While the model is busy "删除本机副本" removes nothing but still clears the target.
    page.askToRemoveDownload(saved);
    EXPECT_EQ(state.fileToDelete(), saved);
    EXPECT_TRUE(state.confirmFileDelete());
    me.model->publicLinkSession(false);
    EXPECT_FALSE(page.canDelete());
    page.confirmRemoveDownload();
    page.fileDialogClosed();
    me.model->clearBusy();
    EXPECT_FALSE(state.fileToDelete());
    EXPECT_FALSE(state.confirmFileDelete());
    EXPECT_TRUE(QFile::exists(saved.url.toLocalFile()));

    // "取消" keeps the file; "删除本机副本" removes it at once.
    page.askToRemoveDownload(saved);
    page.cancelRemoveDownload();
    EXPECT_FALSE(state.fileToDelete());
    EXPECT_TRUE(QFile::exists(saved.url.toLocalFile()));
    page.askToRemoveDownload(saved);
    page.confirmRemoveDownload();
    EXPECT_FALSE(state.fileToDelete());
    EXPECT_TRUE(me.model->savedFiles().isEmpty());
    EXPECT_FALSE(QFile::exists(saved.url.toLocalFile()));
}

TEST_F(SharingPageTest, RowsNameTheSenderAndSizeAndOfferDownloadOnlyWhenReady)
{
    SharingPerson me(service, QStringLiteral("me_user"));
    SharingPerson amy(service, QStringLiteral("amy_01"));
    befriend(me, amy);
    send(amy, me, QStringLiteral("photo.jpg"), QByteArray(1500, 'x'));
    ASSERT_EQ(me.model->inbox().size(), 1);
    SharingPagePresenter page(*me.model, state);
    const SharingMessage message = me.model->inbox().first();

    EXPECT_EQ(page.fileName(message), QStringLiteral("photo.jpg"));
    EXPECT_EQ(page.caption(message, true), QStringLiteral("amy_01 · 2 KB")); // decimal units
    EXPECT_EQ(page.caption(message, false), QStringLiteral("已发送 · 2 KB"));
    EXPECT_TRUE(page.canDownload(message));
    EXPECT_FALSE(page.downloadedPath(message));

    const struct {
        const char *status;
        bool busy;
        bool enabled;
    } cases[] = {{"ready", false, true},   {"ready", true, false},    {"Ready", false, false},
                 {"ready ", false, false}, {"pending", false, false}, {"", false, false}};
    for (const auto &each : cases) {
        SharingMessage changed = message;
        changed.status = QString::fromUtf8(each.status);
        if (each.busy)
            me.model->publicLinkSession(false);
        EXPECT_EQ(page.canDownload(changed), each.enabled) << each.status << each.busy;
        if (each.busy)
            me.model->clearBusy();
    }

    page.download(message);
    ASSERT_TRUE(spinUntil([&] { return page.downloadedPath(message).has_value(); }));
    QFile file(*page.downloadedPath(message));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(1500, 'x'));
}

// Only a regular file of the message's size at the download place shows as downloaded: not a
// link there (also one to a file of the right size), not a folder, not a file of another size,
// and not a finished copy that was replaced or removed afterwards.
TEST_F(SharingPageTest, OnlyAFinishedCopyShowsAsDownloaded)
{
    SharingPerson me(service, QStringLiteral("me_user"));
    SharingPerson amy(service, QStringLiteral("amy_01"));
    befriend(me, amy);
    send(amy, me, QStringLiteral("photo.jpg"), QByteArray(1500, 'x'));
    ASSERT_EQ(me.model->inbox().size(), 1);
    const SharingMessage message = me.model->inbox().first();
    SharingPagePresenter page(*me.model, state);
    const QString files = QDir(me.model->root()).filePath("Downloads/" + message.id + "/Files");
    const QString place = files + "/photo.jpg";
    const QString sameSize =
        writeTestFile(dir->path(), QStringLiteral("elsewhere.jpg"), QByteArray(1500, 'x'));
    const auto writeFile = [](const QString &path, const QByteArray &bytes) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    const auto putThere = [&](const std::function<void()> &make) {
        QDir(files).removeRecursively();
        QDir().mkpath(files);
        make();
        run(me.model->refresh());
        ASSERT_FALSE(me.model->error()) << me.model->error()->toStdString();
    };

    putThere([&] { ASSERT_TRUE(QFile::link(sameSize, place)); });
    EXPECT_FALSE(me.model->downloads().contains(message.id));
    EXPECT_FALSE(page.downloadedPath(message));
    putThere([&] { ASSERT_TRUE(QDir().mkpath(place)); });
    EXPECT_FALSE(page.downloadedPath(message));
    putThere([&] { writeFile(place, "short"); });
    EXPECT_FALSE(page.downloadedPath(message));
    putThere([&] { writeFile(place, QByteArray(1500, 'x')); });
    EXPECT_EQ(page.downloadedPath(message), place);

    // The finished copy replaced by a link, then gone: no longer shown as downloaded.
    ASSERT_TRUE(QFile::remove(place));
    ASSERT_TRUE(QFile::link(sameSize, place));
    EXPECT_FALSE(page.downloadedPath(message));
    ASSERT_TRUE(QFile::remove(place));
    EXPECT_FALSE(page.downloadedPath(message));
}

// Leaving the page stops nearby discovery, and the switch of the friends tab says so.
TEST_F(SharingPageTest, LeavingThePageEndsTheNearbySearchItShows)
{
    SharingPerson me(service, QStringLiteral("me_user"));
    SharingPagePresenter page(*me.model, state);
    FriendsTabPresenter friends(*me.model, state);
    page.appeared();
    waitForRefresh(*me.model);
    friends.toggleNearby();
    ASSERT_TRUE(state.searchingNearby());
    EXPECT_EQ(friends.nearbyTitle(), QStringLiteral("停止搜索"));
    EXPECT_TRUE(friends.showsNearbyHint());

    page.disappeared();
    EXPECT_FALSE(state.searchingNearby());
    EXPECT_EQ(friends.nearbyTitle(), QStringLiteral("开始搜索"));
    EXPECT_FALSE(friends.showsNearbyHint());

    // Back on the page, one press starts the search again.
    page.appeared();
    waitForRefresh(*me.model);
    friends.toggleNearby();
    EXPECT_TRUE(state.searchingNearby());
}

TEST_F(SharingPageTest, TheGuestPanelOfThePageShowsNoFailureOfItsOwn)
{
    SharingPerson me(service, {});
    FakeSharingIdentity identity;
    SharingIdentityAdapter adapter(*me.model);
    SharingPagePresenter page(*me.model, state);
    GuestWelcomePresenter *guest = page.makeGuestPanel(identity);

    guest->start();
    EXPECT_TRUE(state.creatingGuest());
    EXPECT_FALSE(guest->startEnabled());
    EXPECT_TRUE(guest->showsProgress());
    // The creation fails and the model gives no sentence: the panel adds none either (the
    // page's banner shows the model's error), and the button is usable again.
    identity.finish();
    ASSERT_TRUE(spinUntil([&] { return !state.creatingGuest(); }));
    EXPECT_TRUE(guest->startEnabled());
    EXPECT_FALSE(guest->failureText());
    EXPECT_FALSE(page.errorText());

    // Another control of the page that sets the flag disables the button.
    state.setCreatingGuest(true);
    EXPECT_FALSE(guest->startEnabled());
    state.setCreatingGuest(false);

    // Over the real model: one press makes and registers an identity.
    GuestWelcomePresenter *real = page.makeGuestPanel(adapter);
    real->start();
    EXPECT_TRUE(state.creatingGuest());
    ASSERT_TRUE(spinUntil([&] { return !state.creatingGuest(); }));
    EXPECT_TRUE(page.hasProfile());
    EXPECT_EQ(page.content(), Content::inbox);
}

TEST_F(SharingPageTest, APictureWithAnotherCodeFirstAddsTheFriendLinkAfterIt)
{
    SharingPerson me(service, QStringLiteral("me_user"));
    SharingPerson amy(service, QStringLiteral("amy_01"));
    const QString link = *amy.model->friendCode();
    const QString path = picture(QStringLiteral("codes.png"),
                                 qrPicture({QStringLiteral("https://example.org"), link}));
    ASSERT_EQ(FriendCodePicture::scan(path).texts,
              (QStringList{QStringLiteral("https://example.org"), link}));
    SharingPagePresenter page(*me.model, state);
    service.clearRequests();

    bool ended = false;
    QObject::connect(&page, &SharingPagePresenter::friendCodeImportEnded, [&] { ended = true; });
    page.importFriendCode(path);
    ASSERT_TRUE(spinUntil([&] { return ended; }));
    EXPECT_EQ(state.invitation(), link);
    ASSERT_TRUE(spinUntil([&] { return me.model->outgoingRequests().size() == 1; }));
    EXPECT_EQ(requestsStartingWith("GET", QStringLiteral("users/")), 1);
    EXPECT_EQ(service.requestsTo("GET", QStringLiteral("users/") + amy.user().id).size(), 1);
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("friends")).size(), 1);
    EXPECT_FALSE(me.model->error());
}

TEST_F(SharingPageTest, PicturesWithoutAFriendLinkChangeNothingAndAskNothing)
{
    SharingPerson me(service, QStringLiteral("me_user"));
    SharingPerson amy(service, QStringLiteral("amy_01"));
    const QString link = *amy.model->friendCode();
    QString upperCase = link;
    upperCase.replace(0, int(QStringLiteral("wrenmantle").size()), QStringLiteral("WRENMANTLE"));

    const QString declaredHuge =
        writeTestFile(dir->path(), QStringLiteral("huge.png"), pngDeclaring(30000, 30000));
    const QString overLimit = writeSparseTestFile(dir->path(), QStringLiteral("big.png"),
                                                  FriendCodePicture::maximumFileBytes + 1);
    const QString blank = [&] {
        QImage white(200, 200, QImage::Format_RGB32);
        white.fill(Qt::white);
        return picture(QStringLiteral("blank.png"), white);
    }();
    const struct {
        const char *what;
        QString path;
        FriendCodePicture::Scan::Outcome outcome;
    } cases[] = {
        {"text named .png", writeTestFile(dir->path(), QStringLiteral("x.png"), "just text"),
         FriendCodePicture::Scan::Outcome::unreadable},
        {"no QR code", blank, FriendCodePicture::Scan::Outcome::read},
        {"upper-case scheme", picture(QStringLiteral("upper.png"), qrPicture({upperCase})),
         FriendCodePicture::Scan::Outcome::read},
        {"leading space",
         picture(QStringLiteral("space.png"), qrPicture({QStringLiteral(" ") + link})),
         FriendCodePicture::Scan::Outcome::read},
        {"30,000 × 30,000 declared", declaredHuge, FriendCodePicture::Scan::Outcome::refused},
        {"over 64 MiB", overLimit, FriendCodePicture::Scan::Outcome::refused},
        {"missing", dir->filePath(QStringLiteral("missing.png")),
         FriendCodePicture::Scan::Outcome::unreadable},
    };
    SharingPagePresenter page(*me.model, state);
    state.setInvitation(QStringLiteral("typed before"));
    for (const auto &each : cases) {
        EXPECT_EQ(FriendCodePicture::scan(each.path).outcome, each.outcome) << each.what;
        me.model->setError(std::nullopt);
        service.clearRequests();
        bool ended = false;
        const auto connection = QObject::connect(
            &page, &SharingPagePresenter::friendCodeImportEnded, [&] { ended = true; });
        page.importFriendCode(each.path);
        ASSERT_TRUE(spinUntil([&] { return ended; })) << each.what;
        QObject::disconnect(connection);
        EXPECT_EQ(me.model->error(), noCode) << each.what;
        EXPECT_EQ(state.invitation(), QStringLiteral("typed before")) << each.what;
        QCoreApplication::processEvents();
        EXPECT_TRUE(service.requests().isEmpty()) << each.what;
    }
}

TEST_F(SharingPageTest, AnImportThatOutlivesThePageStillAddsTheFriend)
{
    SharingPerson me(service, QStringLiteral("me_user"));
    SharingPerson amy(service, QStringLiteral("amy_01"));
    const QString path = picture(QStringLiteral("code.png"), qrPicture({*amy.model->friendCode()}));
    {
        auto state = std::make_unique<SharingPageState>();
        auto page = std::make_unique<SharingPagePresenter>(*me.model, *state);
        page->importFriendCode(path);
    } // the page goes while the picture is read
    ASSERT_TRUE(spinUntil([&] { return me.model->outgoingRequests().size() == 1; }));
    EXPECT_EQ(me.model->outgoingRequests().first().id, amy.user().id);
}
