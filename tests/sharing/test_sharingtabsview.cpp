// The send and friends tabs as widgets over a real sharing model and the fake sharing service:
// drops of a file manager's URL list, the buttons, names shown as plain text, and offscreen
// renders, light and dark, under <build>/test-output/sharingtabs/.
#include "sharing/screens/sendtabpresenter.h"
#include "sharing/ui/friendstabview.h"
#include "sharing/ui/sendtabview.h"
#include "sharing/ui/sharingcard.h"
#include "sharingtabsfixture.h"
#include "support/renderpng.h"
#include "ui/glasstile.h"
#include "ui/viewenvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace wm;
using namespace wm::test;

namespace {

[[maybe_unused]] ::testing::Environment *const tabsViewChineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

class SharingTabsView : public SharingTabsFixture {
protected:
    // A tab in a plain window of the page's width, in one colour scheme.
    template <typename Tab> std::unique_ptr<QWidget> host(Tab *&tab, ColorScheme scheme)
    {
        // The tab is parented to the window, so the returned unique_ptr owns both. The caller gets
        // the tab through the reference parameter.
        auto window = std::make_unique<QWidget>();
        ViewEnvironment::setColorScheme(window.get(), scheme);
        window->setPalette(ViewEnvironment::widgetPalette(scheme));
        window->setAutoFillBackground(true);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(24, 24, 24, 24);
        // Every tab is built over the fixture's one model and page state, so changes made through
        // them show in the tab.
        tab = new Tab(model(), state, window.get());
        column->addWidget(tab);
        window->resize(640, 200);
        window->show();
        return window;
    }

    static void render(QWidget *window, const QString &name, ColorScheme scheme)
    {
        // adjustSize, then width 640 and the hinted height, so the image fits its content.
        // processEvents lets layout and paint settle before the grab.
        window->adjustSize();
        window->resize(640, window->sizeHint().height());
        QApplication::processEvents();
        const QImage image = window->grab().toImage();
        EXPECT_TRUE(hasContent(image));
        // The file name carries a -light or -dark suffix, so the two schemes do not overwrite each
        // other.
        const QString file = name + (scheme == ColorScheme::dark ? QStringLiteral("-dark.png")
                                                                 : QStringLiteral("-light.png"));
        EXPECT_TRUE(image.save(renderOutputPath(QStringLiteral("sharingtabs"), file)));
    }

    // What a file manager hands over: a text/uri-list.
    static bool drop(QWidget *zone, const QByteArray &uriList)
    {
        // A drag enter precedes the drop because the drop zone sees the drag there first. The
        // event carries a file manager's MIME type. The stack QMimeData outlives both
        // synchronously sent events.
        QMimeData data;
        data.setData(QStringLiteral("text/uri-list"), uriList);
        const QPoint at = zone->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &enter);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &dropped);
        // The return value tells whether the zone accepted the drop.
        return dropped.isAccepted();
    }

    template <typename T> static T *child(QWidget *root, const char *name)
    {
        // A missing child is recorded as a failure naming it, but null is still returned. Callers
        // that dereference it must be able to count on it.
        T *found = root->findChild<T *>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
};

} // namespace

TEST_F(SharingTabsView, TheDropZoneTakesOneFileFromAUriListAndRefusesTwo)
{
    lists({ann.user()});
    state.setSelectedFriendID(ann.user().id);
    SendTabView *tab = nullptr;
    auto window = host(tab, ColorScheme::light);
    QWidget *zone = child<QWidget>(tab, "dropZone");
    auto *send = child<QPushButton>(tab, "sendButton");
    EXPECT_FALSE(send->isEnabled());

    const QUrl first = localFile(QStringLiteral("report one.pdf"), "pdf");
    const QUrl second = localFile(QStringLiteral("two.txt"), "2");
    // The two URLs form a CRLF-separated uri-list.
    EXPECT_FALSE(drop(zone, first.toEncoded() + "\r\n" + second.toEncoded() + "\r\n"));
    // Refusing two files sets the model's error, leaves no file chosen and clears the drag
    // highlight.
    EXPECT_EQ(model().error(), QStringLiteral("请每次发送一个文件。"));
    EXPECT_FALSE(state.selectedFile());
    EXPECT_FALSE(state.dropTargeted());

    EXPECT_TRUE(drop(zone, first.toEncoded() + "\r\n"));
    EXPECT_EQ(state.selectedFile(), first);
    EXPECT_EQ(child<QLabel>(tab, "dropTitle")->text(), QStringLiteral("report one.pdf"));
    EXPECT_EQ(child<GlassTile>(tab, "dropTile")->symbol(), QStringLiteral("doc"));
    EXPECT_EQ(child<QPushButton>(tab, "chooseFile")->text(), QStringLiteral("更换文件"));
    EXPECT_TRUE(send->isEnabled());

    // While a transfer runs the zone still lights up under the drag, but the drop is refused.
    ASSERT_TRUE(model().beginAccountOperation());
    // A separate drag enter shows that the highlight still turns on while busy, before the drop
    // itself is refused.
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), second.toEncoded());
    QDragEnterEvent enter(zone->rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    EXPECT_TRUE(state.dropTargeted());
    EXPECT_FALSE(drop(zone, second.toEncoded()));
    EXPECT_EQ(state.selectedFile(), first);
    EXPECT_FALSE(send->isEnabled());
    EXPECT_FALSE(child<QPushButton>(tab, "chooseFile")->isEnabled());
    // Clearing the busy flag re-enables the choose button for the click below.
    model().clearBusy();

    QTest::mouseClick(child<QPushButton>(tab, "chooseFile"), Qt::LeftButton);
    EXPECT_TRUE(state.showFilePicker());
}

TEST_F(SharingTabsView, WithoutFriendsTheSendCardLeadsToTheFriendsTab)
{
    SendTabView *tab = nullptr;
    auto window = host(tab, ColorScheme::light);
    EXPECT_TRUE(child<QLabel>(tab, "noFriendsHint")->isVisible());
    EXPECT_FALSE(child<QComboBox>(tab, "recipientPicker")->isVisible());
    EXPECT_FALSE(child<QWidget>(tab, "pendingCard")->isVisible());
    EXPECT_FALSE(child<QWidget>(tab, "sentSection")->isVisible());
    QTest::mouseClick(child<QPushButton>(tab, "addFriend"), Qt::LeftButton);
    // The add-friend button only switches the page state to the friends page.
    EXPECT_EQ(state.page(), SharingPageState::friendsPage);

    // A friend arrives: the picker replaces the hint and follows the page's choice.
    lists({ann.user(), bob.user()});
    state.setSelectedFriendID(bob.user().id);
    QApplication::processEvents();
    auto *picker = child<QComboBox>(tab, "recipientPicker");
    EXPECT_TRUE(picker->isVisible());
    EXPECT_FALSE(child<QLabel>(tab, "noFriendsHint")->isVisible());
    EXPECT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->currentText(), QStringLiteral("bob · @bob"));
    picker->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, so the signal is sent by hand to stand for a user's
    // choice. That is what updates the page state.
    Q_EMIT picker->activated(0);
    EXPECT_EQ(state.selectedFriendID(), ann.user().id);
}

TEST_F(SharingTabsView, FriendsTabRowsAndFieldsDriveTheModel)
{
    // A display name written as markup stays text.
    run(ann.model->updateProfile(QStringLiteral("ann"), QStringLiteral("<b>Ann</b>")));
    // The friend is the profile whose display name contains markup, and the incoming request comes
    // from cyd.
    lists({ann.model->profile().value()}, {cyd.user()});
    FriendsTabView *tab = nullptr;
    auto window = host(tab, ColorScheme::light);
    EXPECT_TRUE(child<QWidget>(tab, "incomingCard")->isVisible());
    EXPECT_FALSE(child<QWidget>(tab, "outgoingCard")->isVisible());
    EXPECT_FALSE(child<QLabel>(tab, "noFriends")->isVisible());

    QWidget *friendsCard = child<QWidget>(tab, "friendsCard");
    auto *name = friendsCard->findChild<QLabel *>(QStringLiteral("personName"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), QStringLiteral("<b>Ann</b>"));
    // Plain text format keeps the tags from being read as rich text; they show literally.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);

    // Return in the empty user-name field searches; the button stays off.
    auto *search = child<QLineEdit>(tab, "searchField");
    EXPECT_FALSE(child<QPushButton>(tab, "findButton")->isEnabled());
    // The disabled find button does not stop Return from searching. The empty field then produces
    // an error, which arrives asynchronously, hence spinUntil.
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return model().error().has_value(); }));
    EXPECT_EQ(model().error(), QStringLiteral("请输入完整用户名。"));

    QTest::keyClicks(search, QStringLiteral("bob"));
    EXPECT_EQ(state.search(), QStringLiteral("bob"));
    QTest::mouseClick(child<QPushButton>(tab, "findButton"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return model().searchResult().has_value(); }));
    QWidget *addCard = child<QWidget>(tab, "addFriendCard");
    ASSERT_TRUE(spinUntil(
        [&] { return addCard->findChild<QPushButton *>(QStringLiteral("rowButton")) != nullptr; }));
    // The row button appears only once the search result is shown, so its presence is awaited
    // first.
    auto *ask = addCard->findChild<QPushButton *>(QStringLiteral("rowButton"));
    EXPECT_EQ(ask->text(), QStringLiteral("添加好友"));
    QTest::mouseClick(ask, Qt::LeftButton);
    // Waiting for the refresh to end as well makes the outgoing card and the row text reflect the
    // request.
    ASSERT_TRUE(spinUntil(
        [&] { return !model().outgoingRequests().isEmpty() && !model().isRefreshing(); }));
    QApplication::processEvents();
    EXPECT_TRUE(child<QWidget>(tab, "outgoingCard")->isVisible());
    auto *asked = addCard->findChild<QLabel *>(QStringLiteral("rowText"));
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->text(), QStringLiteral("已发送请求"));

    // Busy: rows and buttons are off, the fields stay editable.
    ASSERT_TRUE(model().beginAccountOperation());
    QApplication::processEvents();
    // Every person row is disabled while an account operation runs.
    for (QWidget *row : tab->findChildren<QWidget *>(QStringLiteral("personRow")))
        EXPECT_FALSE(row->isEnabled());
    EXPECT_FALSE(child<QPushButton>(tab, "nearbyButton")->isEnabled());
    EXPECT_TRUE(search->isEnabled());
    model().clearBusy();
    QApplication::processEvents();

    // The friend's "发送文件" switches to the send tab with the friend chosen.
    auto *sendFile = friendsCard->findChild<QPushButton *>(QStringLiteral("rowButton"));
    ASSERT_TRUE(sendFile);
    EXPECT_EQ(sendFile->text(), QStringLiteral("发送文件"));
    QTest::mouseClick(sendFile, Qt::LeftButton);
    EXPECT_EQ(state.page(), SharingPageState::sendPage);
    EXPECT_EQ(state.selectedFriendID(), ann.user().id);
}

// The refresh after an upload lists the message before it opens its manifest: the sent row
// must show the file's name, not the name of a message whose manifest is closed ("加密文件").
TEST_F(SharingTabsView, ASentFileIsNamedInTheSentListOnceItsManifestIsOpen)
{
    lists({ann.user()});
    state.setSelectedFriendID(ann.user().id);
    SendTabView *tab = nullptr;
    auto window = host(tab, ColorScheme::light);
    EXPECT_FALSE(child<QWidget>(tab, "sentSection")->isVisible());
    // The 1,200-byte file is shown as "1 KB" in the caption checked below.
    state.setSelectedFile(localFile(QStringLiteral("旅行计划.txt"), QByteArray(1200, 't')));
    QTest::mouseClick(child<QPushButton>(tab, "sendButton"), Qt::LeftButton);
    // Upload and refresh are separate phases, so both must finish before the sent row is read.
    ASSERT_TRUE(spinUntil([&] { return model().outbox().size() == 1 && !model().isBusy(); }));
    ASSERT_TRUE(spinUntil([&] { return !model().isRefreshing(); }));
    QApplication::processEvents();
    ASSERT_FALSE(model().error()) << model().error()->toStdString();
    EXPECT_TRUE(child<QWidget>(tab, "sentSection")->isVisible());
    EXPECT_EQ(child<QLabel>(tab, "sentName")->text(), QStringLiteral("旅行计划.txt"));
    EXPECT_EQ(child<QLabel>(tab, "sentCaption")->text(), QStringLiteral("已发送 · 1 KB"));
}

TEST_F(SharingTabsView, Renders)
{
    const QUrl chosen = localFile(QStringLiteral("季度报告.pdf"), QByteArray(2400, 'x'));
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        state.setSelectedFile(std::nullopt);
        // No friends: the send tab shows its empty state.
        lists({});
        {
            SendTabView *tab = nullptr;
            auto window = host(tab, scheme);
            render(window.get(), QStringLiteral("send-no-friends"), scheme);
        }

        // A friend, a sent file, a chosen file and an upload that was interrupted.
        lists({ann.user()});
        state.setSelectedFriendID(ann.user().id);
        // The outbox keeps its message from the first scheme's pass, so only the first pass sends.
        // That 1,500,000-byte file is captioned "1.5 MB".
        if (model().outbox().isEmpty()) {
            run(model().send(
                localFile(QStringLiteral("旅行照片.jpg"), QByteArray(1500000, 'p')).toLocalFile(),
                ann.user()));
            ASSERT_EQ(model().outbox().size(), 1);
        }
        state.setSelectedFile(chosen);
        // The next POST to messages fails with 503. The chosen file's send then stops part-way and
        // leaves a pending transfer for the card.
        service.failNext("POST", QStringLiteral("messages"),
                         FakeSharingService::error(503, QStringLiteral("unavailable")));
        SendTabPresenter(model(), state).send();
        ASSERT_TRUE(spinUntil([&] { return !model().isBusy() && model().error(); }));
        {
            SendTabView *tab = nullptr;
            auto window = host(tab, scheme);
            EXPECT_TRUE(child<QWidget>(tab, "pendingCard")->isVisible());
            EXPECT_EQ(child<QLabel>(tab, "sentCaption")->text(), QStringLiteral("已发送 · 1.5 MB"));
            render(window.get(), QStringLiteral("send-file-pending-sent"), scheme);
        }
        // Pending transfers are cancelled so the friends render and the next pass start without
        // them.
        for (const PendingShare &transfer : model().pendingTransfers())
            run(model().cancelTransfer(transfer));

        // Requests both ways, a search result and the nearby hint.
        lists({ann.user()}, {cyd.user()}, {bob.user()});
        state.setSearch(QStringLiteral("bob"));
        run(model().search(QStringLiteral("bob")));
        {
            FriendsTabView *tab = nullptr;
            auto window = host(tab, scheme);
            // The nearby button is clicked so the hint shows in the render; it is clicked again
            // once the image is saved.
            QTest::mouseClick(child<QPushButton>(tab, "nearbyButton"), Qt::LeftButton);
            EXPECT_TRUE(child<QLabel>(tab, "nearbyHint")->isVisible());
            render(window.get(), QStringLiteral("friends-requests-result-nearby"), scheme);
            QTest::mouseClick(child<QPushButton>(tab, "nearbyButton"), Qt::LeftButton);
        }
    }
}
