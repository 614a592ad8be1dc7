// The friends tab's presenter over a real sharing model and the fake sharing service: which
// cards show, the person-row table, the search and friend-code fields, nearby search and the
// way from a friend to the send tab.
#include "sharing/screens/friendstabpresenter.h"
#include "sharing/screens/sendtabpresenter.h"
#include "sharingtabsfixture.h"

using namespace wm;
using namespace wm::test;

namespace {

[[maybe_unused]] ::testing::Environment *const friendsTabChineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

using Kind = PersonRowEnd::Kind;

class FriendsTabTest : public SharingTabsFixture {
protected:
    FriendsTabPresenter tab{model(), state};
};

} // namespace

TEST_F(FriendsTabTest, PersonRowsFollowTheListsInOrder)
{
    // bob is both a friend and asked (the request comes first), cyd only asked the user.
    lists({ann.user(), bob.user()}, {cyd.user()}, {bob.user()});
    EXPECT_TRUE(tab.showsIncoming());
    EXPECT_TRUE(tab.showsOutgoing());
    SharingUser dan = cyd.user();
    dan.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    dan.username = QStringLiteral("dan");

    const struct {
        const char *what;
        SharingUser person;
        UserRowMode mode;
        PersonRowEnd end;
    } cases[] = {
        {"candidate asked and friend",
         bob.user(),
         UserRowMode::candidate,
         {Kind::text, QStringLiteral("已发送请求"), true}},
        {"candidate friend",
         ann.user(),
         UserRowMode::candidate,
         {Kind::text, QStringLiteral("已是好友"), true}},
        {"candidate oneself",
         me.user(),
         UserRowMode::candidate,
         {Kind::text, QStringLiteral("我"), false}},
        {"candidate who asked the user",
         cyd.user(),
         UserRowMode::candidate,
         {Kind::button, QStringLiteral("添加好友"), false}},
        {"candidate unknown",
         dan,
         UserRowMode::candidate,
         {Kind::button, QStringLiteral("添加好友"), false}},
        {"incoming",
         cyd.user(),
         UserRowMode::incoming,
         {Kind::button, QStringLiteral("接受"), false}},
        {"outgoing",
         bob.user(),
         UserRowMode::outgoing,
         {Kind::text, QStringLiteral("已发送请求"), true}},
        {"friend",
         ann.user(),
         UserRowMode::accepted,
         {Kind::button, QStringLiteral("发送文件"), false}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(tab.rowEnd(row.person, row.mode), row.end);
    }

    // Without requests only the three fixed cards remain.
    lists({ann.user()});
    EXPECT_FALSE(tab.showsIncoming());
    EXPECT_FALSE(tab.showsOutgoing());
}

TEST_F(FriendsTabTest, RowButtonsAskAcceptAndLeadToTheSendTab)
{
    lists({ann.user()});
    // cyd asks through the service, so the acceptance finds a request there.
    run(cyd.model->requestFriend(me.user()));
    run(model().refresh());
    ASSERT_EQ(model().incomingRequests().size(), 1);

    service.clearRequests();
    busy();
    tab.activate(bob.user(), UserRowMode::candidate);
    EXPECT_FALSE(tab.rowsEnabled());
    idle();
    EXPECT_TRUE(service.requestsTo("POST", QStringLiteral("friends")).isEmpty());

    tab.activate(bob.user(), UserRowMode::candidate);
    ASSERT_TRUE(spinUntil([&] { return !model().outgoingRequests().isEmpty(); }));
    EXPECT_EQ(model().outgoingRequests().first().id, bob.user().id);

    tab.activate(cyd.user(), UserRowMode::incoming);
    ASSERT_TRUE(spinUntil([&] { return model().friends().size() == 2; }));
    EXPECT_EQ(model().friends().last().id, cyd.user().id);
    EXPECT_TRUE(model().incomingRequests().isEmpty());

    // "发送文件": the send tab with this friend chosen; the fields keep their text.
    state.setSearch(QStringLiteral("someone"));
    state.setInvitation(QStringLiteral("code"));
    tab.activate(ann.user(), UserRowMode::accepted);
    EXPECT_EQ(state.page(), SharingPageState::sendPage);
    EXPECT_EQ(state.selectedFriendID(), ann.user().id);
    EXPECT_EQ(SendTabPresenter(model(), state).selectedFriendID(), ann.user().id);
    EXPECT_EQ(state.search(), QStringLiteral("someone"));
    EXPECT_EQ(state.invitation(), QStringLiteral("code"));
}

TEST_F(FriendsTabTest, SearchRunsOnReturnEvenEmptyOrBusyButTheButtonDoesNot)
{
    const struct {
        const char *what;
        QString text;
        bool busy;
        bool enabled;
    } buttons[] = {
        {"empty", QString(), false, false},
        {"spaces", QStringLiteral("  "), false, true},
        {"name", QStringLiteral("ann"), false, true},
        {"busy", QStringLiteral("ann"), true, false},
    };
    for (const auto &row : buttons) {
        SCOPED_TRACE(row.what);
        tab.setSearch(row.text);
        if (row.busy)
            busy();
        EXPECT_EQ(tab.searchEnabled(), row.enabled);
        idle();
    }

    tab.setSearch(QString());
    tab.searchPressed();
    EXPECT_FALSE(model().error());
    tab.searchReturned();
    ASSERT_TRUE(spinUntil([&] { return model().error().has_value(); }));
    EXPECT_EQ(model().error(), QStringLiteral("请输入完整用户名。"));

    // Return while a transfer runs still finds the user; the text stays as typed.
    busy();
    tab.setSearch(QStringLiteral(" @Ann "));
    tab.searchPressed();
    EXPECT_FALSE(model().searchResult());
    tab.searchReturned();
    ASSERT_TRUE(spinUntil([&] { return model().searchResult().has_value(); }));
    idle();
    EXPECT_EQ(model().searchResult()->id, ann.user().id);
    EXPECT_EQ(tab.rowEnd(*model().searchResult(), UserRowMode::candidate).label,
              QStringLiteral("添加好友"));
    EXPECT_EQ(state.search(), QStringLiteral(" @Ann "));
}

TEST_F(FriendsTabTest, AddTrimsTheCodeAndKeepsTheField)
{
    const struct {
        const char *what;
        QString text;
        bool busy;
        bool enabled;
    } buttons[] = {
        {"empty", QString(), false, false},
        {"spaces", QStringLiteral("   "), false, true},
        {"busy", QStringLiteral("x"), true, false},
    };
    for (const auto &row : buttons) {
        SCOPED_TRACE(row.what);
        tab.setInvitation(row.text);
        if (row.busy)
            busy();
        EXPECT_EQ(tab.addEnabled(), row.enabled);
        EXPECT_EQ(tab.importEnabled(), !row.busy);
        idle();
    }

    // Only spaces: the model gets an empty code and says it is none.
    tab.setInvitation(QStringLiteral("   "));
    tab.add();
    ASSERT_TRUE(spinUntil([&] { return model().error().has_value(); }));
    EXPECT_EQ(model().error(), QStringLiteral("这不是 Wrenmantle 好友码。"));
    EXPECT_EQ(state.invitation(), QStringLiteral("   "));

    // A pasted code with a line break around it is trimmed and sends the request.
    model().setError(std::nullopt);
    const QString pasted = QStringLiteral("  ") + *ann.model->friendCode() + QStringLiteral("\n");
    tab.setInvitation(pasted);
    tab.add();
    ASSERT_TRUE(spinUntil([&] { return !model().outgoingRequests().isEmpty(); }));
    EXPECT_FALSE(model().error());
    EXPECT_EQ(model().outgoingRequests().first().id, ann.user().id);
    EXPECT_EQ(state.invitation(), pasted);

    // The picture is the page's to read.
    tab.importPicture();
    EXPECT_TRUE(state.showQRImporter());
}

TEST_F(FriendsTabTest, TheNearbyButtonFlipsThePagesFlagWhateverTheModelDoes)
{
    // No discovery here, so nobody is ever found: the hint shows while the flag is on.
    EXPECT_EQ(tab.nearbyTitle(), QStringLiteral("开始搜索"));
    EXPECT_FALSE(tab.showsNearbyHint());
    tab.toggleNearby();
    EXPECT_TRUE(state.searchingNearby());
    EXPECT_EQ(tab.nearbyTitle(), QStringLiteral("停止搜索"));
    EXPECT_TRUE(tab.showsNearbyHint());

    busy();
    EXPECT_FALSE(tab.nearbyEnabled());
    tab.toggleNearby();
    EXPECT_TRUE(state.searchingNearby());
    idle();

    tab.toggleNearby();
    EXPECT_FALSE(state.searchingNearby());
    EXPECT_EQ(tab.nearbyTitle(), QStringLiteral("开始搜索"));
    EXPECT_FALSE(tab.showsNearbyHint());
}
