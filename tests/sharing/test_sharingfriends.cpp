// Finding friends through the model against the fake sharing service: search, friend codes,
// requests and acceptance between two users, and the labels of a message row.
#include "core/base64.h"
#include "core/crypto.h"
#include "core/jsoncoding.h"
#include "sharingperson.h"
#include "support/testhelpers.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

// Registers ChineseTextEnvironment with gtest for the whole run; the variable exists only so the
// registration happens during static initialisation.
[[maybe_unused]] ::testing::Environment *const chineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

// The message shown for text that is not a friend code at all.
const QString notACode = QStringLiteral("这不是 Wrenmantle 好友码。");

using Person = SharingPerson;

// Builds a friend code from raw JSON put in URL-safe Base64 after data=, so tests can also encode
// JSON that is not a valid user.
QString codeOf(const QByteArray &json)
{
    return QStringLiteral("wrenmantle://friend?data=") + base64::encodeUrl(json);
}

QString codeOf(const SharingUser &user)
{
    return codeOf(json::encode(user.toJson()));
}

// A user with a random UUID id and a fresh public key, not registered with the fake service; the
// one name fills both name fields.
SharingUser stranger(const QString &name)
{
    return {QUuid::createUuid().toString(QUuid::WithoutBraces), name, name,
            base64::encode(crypto::x25519Generate().publicKey)};
}

class SharingFriendsTest : public ::testing::Test {
protected:
    FakeSharingService service;

    // Counts recorded requests with this method whose target begins with /v2/ and the prefix. The
    // prefix friends also matches the accept path under friends/.
    int countOf(const QByteArray &method, const QString &prefix) const
    {
        int count = 0;
        for (const RecordedRequest &request : service.requests())
            count += request.method == method &&
                     QString::fromUtf8(request.target).startsWith(QStringLiteral("/v2/") + prefix);
        return count;
    }
};

} // namespace

TEST_F(SharingFriendsTest, FriendCodeOfOneUserMakesTwoFriends)
{
    Person alice(service, QStringLiteral("alice"));
    Person bob(service, QStringLiteral("bob"));
    ASSERT_TRUE(alice.model->profile() && bob.model->profile());
    // Requests made while the two users were set up are cleared, so the counts below cover only
    // the friend flow.
    service.clearRequests();

    run(bob.model->addFriend(*alice.model->friendCode()));
    EXPECT_FALSE(bob.model->error()) << bob.model->error()->toStdString();
    // Adding by code looks Alice up once by id and then sends one friend request whose body
    // carries only her id.
    ASSERT_EQ(service.requestsTo("GET", QStringLiteral("users/") + alice.user().id).size(), 1);
    const auto asked = service.requestsTo("POST", QStringLiteral("friends"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(json::decodeObject(asked[0].body),
              QJsonObject({{QStringLiteral("userID"), alice.user().id}}));
    // Bob pins Alice as the service returned her and now lists one outgoing request.
    EXPECT_EQ(bob.model->knownUsers().value(alice.user().id), alice.user());
    ASSERT_EQ(bob.model->outgoingRequests().size(), 1);

    // Alice sees the request only after a refresh; accepting it posts once to the accept path for
    // Bob's id.
    run(alice.model->refresh());
    ASSERT_EQ(alice.model->incomingRequests().size(), 1);
    run(alice.model->acceptFriend(alice.model->incomingRequests().first()));
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("friends/") + bob.user().id +
                                             QStringLiteral("/accept"))
                  .size(),
              1);
    run(bob.model->refresh());
    EXPECT_EQ(alice.model->friends(), QList<SharingUser>{bob.user()});
    EXPECT_EQ(bob.model->friends(), QList<SharingUser>{alice.user()});
    EXPECT_TRUE(alice.model->incomingRequests().isEmpty());
    EXPECT_TRUE(bob.model->outgoingRequests().isEmpty());

    // Removal ends it on both sides.
    run(bob.model->removeFriend(alice.user()));
    run(alice.model->refresh());
    EXPECT_TRUE(bob.model->friends().isEmpty());
    EXPECT_TRUE(alice.model->friends().isEmpty());
}

TEST_F(SharingFriendsTest, FriendCodesAreReadStrictly)
{
    Person alice(service, QStringLiteral("alice"));
    const SharingUser target = alice.user();
    const QString data = base64::encodeUrl(json::encode(target.toJson()));
    const QString good = codeOf(target);

    // A code padded with an extra query item to an exact number of characters.
    const auto ofLength = [&](qsizetype length) -> QString {
        QString code = good + QStringLiteral("&pad=");
        return code + QString(length - code.size(), u'a');
    };
    QJsonObject noKey = target.toJson();
    noKey.remove(QStringLiteral("publicKey"));
    QJsonObject shortID = target.toJson();
    shortID.insert(QStringLiteral("id"), QStringLiteral("abc"));
    SharingUser otherKey = target;
    otherKey.publicKey = stranger(QStringLiteral("x")).publicKey;
    QString standardAlphabet = base64::encode(json::encode(target.toJson()));

    // Each row gives the expected error (or none when the request goes ahead) and the number of
    // lookups by id. The scheme and host are matched case-sensitively, and data= must carry a
    // value; an earlier data item without one makes the code fail. Other items may come first, and
    // the standard alphabet with padding is read once percent-encoded. Codes must stay under 4,096
    // characters. A malformed id is refused before any lookup, while a key that differs from the
    // service's is caught only after one.
    const struct {
        const char *what;
        QString code;
        std::optional<QString> error; // none: the request is sent
        int lookups;
    } cases[] = {
        {"as written", good, std::nullopt, 1},
        {"scheme in capitals", QStringLiteral("WRENMANTLE://friend?data=") + data, notACode, 0},
        {"host Friend", QStringLiteral("wrenmantle://Friend?data=") + data, notACode, 0},
        {"data without =", QStringLiteral("wrenmantle://friend?data"), notACode, 0},
        {"first data without a value", QStringLiteral("wrenmantle://friend?data&data=") + data,
         notACode, 0},
        {"no data", QStringLiteral("wrenmantle://friend?date=") + data, notACode, 0},
        {"other item first", QStringLiteral("wrenmantle://friend?x=1&data=") + data,
         std::nullopt, 1},
        {"standard alphabet with padding",
         QStringLiteral("wrenmantle://friend?data=") +
             QString::fromLatin1(QUrl::toPercentEncoding(standardAlphabet)),
         std::nullopt, 1},
        {"not Base64", QStringLiteral("wrenmantle://friend?data=%21%21%21%21"), notACode, 0},
        {"4,095 characters", ofLength(4095), std::nullopt, 1},
        {"4,096 characters", ofLength(4096), notACode, 0},
        {"id abc", codeOf(json::encode(shortID)), QStringLiteral("好友码无效。"), 0},
        {"key differs from the service's", codeOf(otherKey),
         QStringLiteral("好友身份已变化，请让对方重新展示好友码。"), 1},
    };
    int index = 0;
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        // A fresh Bob for each row, so no row sees a pin or a request left by another.
        Person bob(service, QStringLiteral("bob_") + QString::number(++index));
        service.clearRequests();
        run(bob.model->addFriend(row.code));
        EXPECT_EQ(bob.model->error(), row.error);
        EXPECT_EQ(countOf("GET", QStringLiteral("users/")), row.lookups);
        // A friend request is sent exactly when no error is expected, and only then is the target
        // pinned.
        EXPECT_EQ(countOf("POST", QStringLiteral("friends")), row.error ? 0 : 1);
        EXPECT_EQ(bob.model->knownUsers().contains(target.id), !row.error.has_value());
    }

    // JSON that is not a user is reported in the reader's own words.
    Person carol(service, QStringLiteral("carol"));
    service.clearRequests();
    // JSON without publicKey fails while it is read as a user. The reader's own message is shown,
    // and nothing at all is sent.
    run(carol.model->addFriend(codeOf(json::encode(noKey))));
    ASSERT_TRUE(carol.model->error());
    EXPECT_NE(carol.model->error(), notACode);
    EXPECT_TRUE(carol.model->error()->contains(QStringLiteral("publicKey")))
        << carol.model->error()->toStdString();
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(SharingFriendsTest, OwnCodeAndMissingIdentitySendNoRequest)
{
    Person alice(service, QStringLiteral("alice"));
    service.clearRequests();
    // Adding one's own code is ignored without an error or a friend request, and requestFriend for
    // oneself sends nothing either.
    run(alice.model->addFriend(*alice.model->friendCode()));
    EXPECT_FALSE(alice.model->error());
    EXPECT_EQ(countOf("POST", QStringLiteral("friends")), 0);
    run(alice.model->requestFriend(alice.user()));
    EXPECT_EQ(countOf("POST", QStringLiteral("friends")), 0);

    // A person made with an empty name has no sharing identity, so adding a friend gives the
    // create-identity-first message, and a search sends no request either.
    Person nobody(service, QString());
    service.clearRequests();
    run(nobody.model->addFriend(*alice.model->friendCode()));
    EXPECT_EQ(nobody.model->error(), QStringLiteral("请先创建自己的分享身份。"));
    run(nobody.model->search(QStringLiteral("alice")));
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(SharingFriendsTest, SearchFindsOneExactNameAndPinsItFirst)
{
    Person alice(service, QStringLiteral("alice_01"));
    Person bob(service, QStringLiteral("bob"));
    service.clearRequests();

    // The query is trimmed, loses its leading @ and is lowercased before the single exact-name
    // lookup.
    run(bob.model->search(QStringLiteral("  @Alice_01 ")));
    ASSERT_EQ(service.requests().size(), 1);
    EXPECT_EQ(service.requests()[0].target, "/v2/users?username=alice_01");
    EXPECT_EQ(bob.model->searchResult(), alice.user());
    EXPECT_EQ(bob.model->knownUsers().value(alice.user().id), alice.user());
    EXPECT_FALSE(bob.model->error());

    // Names of 2 or 25 characters and names with hyphens are refused locally with the
    // full-username message, before any request.
    for (const QString &bad : {QStringLiteral("ab"), QString(25, u'a'), QStringLiteral("a-b-c")}) {
        service.clearRequests();
        run(bob.model->search(bad));
        EXPECT_EQ(bob.model->error(), QStringLiteral("请输入完整用户名。")) << bad.toStdString();
        EXPECT_TRUE(service.requests().isEmpty());
    }

    // No match clears the result and sets the not-found message.
    run(bob.model->search(QStringLiteral("nobody_here")));
    EXPECT_EQ(bob.model->searchResult(), std::nullopt);
    EXPECT_EQ(bob.model->error(), QStringLiteral("没有找到这个用户名。"));
    // A later success does not clear the sentence.
    run(bob.model->search(QStringLiteral("alice_01")));
    EXPECT_EQ(bob.model->searchResult(), alice.user());
    EXPECT_EQ(bob.model->error(), QStringLiteral("没有找到这个用户名。"));

    // The service now shows another key for a pinned user: refused, result unchanged.
    SharingUser changed = alice.user();
    changed.publicKey = stranger(QStringLiteral("x")).publicKey;
    // failNext makes the next users lookup answer with Alice under a different key, alongside Bob.
    service.failNext("GET", QStringLiteral("users"),
                     FakeSharingService::json(
                         200, QJsonObject{{QStringLiteral("users"),
                                           QJsonArray{changed.toJson(), bob.user().toJson()}}}));
    // The error is cleared first, so the key-change message is known to come from this search.
    bob.model->setError(std::nullopt);
    run(bob.model->search(QStringLiteral("alice_01")));
    EXPECT_EQ(bob.model->error(), QStringLiteral("好友密钥发生变化，需要重新核对身份。"));
    // Neither the shown result nor the pin takes the new key.
    EXPECT_EQ(bob.model->searchResult(), alice.user());
    EXPECT_EQ(bob.model->knownUsers().value(alice.user().id), alice.user());
}

TEST_F(SharingFriendsTest, AnswerAfterSignOutIsDropped)
{
    Person alice(service, QStringLiteral("alice"));
    Person bob(service, QStringLiteral("bob"));
    // The observer runs when the search request reaches the fake service and signs Bob out while
    // it is still in flight. An exception there is reported as a failure instead of escaping.
    service.setObserver([&](const RecordedRequest &request) {
        if (!request.target.startsWith("/v2/users?"))
            return;
        try {
            bob.model->signOut();
        } catch (const std::exception &error) {
            ADD_FAILURE() << error.what();
        }
    });
    bob.model->setError(std::nullopt);
    run(bob.model->search(QStringLiteral("alice")));
    // The answer arrives after sign-out and leaves nothing behind: no identity, no result, no
    // error and no pin.
    EXPECT_FALSE(bob.model->identity());
    EXPECT_EQ(bob.model->searchResult(), std::nullopt);
    EXPECT_FALSE(bob.model->error());
    EXPECT_FALSE(bob.model->knownUsers().contains(alice.user().id));
}

TEST_F(SharingFriendsTest, ServiceRefusalIsShown)
{
    Person alice(service, QStringLiteral("alice"));
    Person bob(service, QStringLiteral("bob"));
    // The first request succeeds, and the model does not hold back a second one for the same user.
    run(bob.model->requestFriend(alice.user()));
    EXPECT_FALSE(bob.model->error());
    // Asking again goes to the service, whose refusal is the text shown.
    run(bob.model->requestFriend(alice.user()));
    ASSERT_TRUE(bob.model->error());
    // Both attempts reached the service.
    EXPECT_EQ(countOf("POST", QStringLiteral("friends")), 2);
}

TEST_F(SharingFriendsTest, MessageRowLabels)
{
    Person alice(service, QStringLiteral("alice"));
    SharingMessage sent;
    sent.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    sent.senderID = alice.user().id;
    // With no opened manifest the row shows a placeholder file name, the label for oneself as
    // sender, and no downloaded file.
    EXPECT_EQ(alice.model->fileName(sent), QStringLiteral("加密文件"));
    EXPECT_EQ(alice.model->friendName(sent), QStringLiteral("我"));
    EXPECT_EQ(alice.model->downloadedFile(sent), std::nullopt);

    const SharingUser carol = stranger(QStringLiteral("Carol"));
    // Once a contact is pinned, its name is shown; an unknown sender gets the generic friend
    // label.
    alice.model->pinContact(carol);
    SharingMessage received = sent;
    received.senderID = carol.id;
    EXPECT_EQ(alice.model->friendName(received), QStringLiteral("Carol"));
    received.senderID = stranger(QStringLiteral("x")).id;
    EXPECT_EQ(alice.model->friendName(received), QStringLiteral("一位好友"));
}

TEST_F(SharingFriendsTest, RemovalTakesOnlyUuidIds)
{
    Person alice(service, QStringLiteral("alice"));
    SharingUser odd = stranger(QStringLiteral("odd"));
    odd.id = QStringLiteral("../me");
    service.clearRequests();
    // An id that is not a UUID is refused with the invalid-friend message, and no request is sent.
    run(alice.model->removeFriend(odd));
    EXPECT_EQ(alice.model->error(), QStringLiteral("好友身份无效。"));
    EXPECT_TRUE(service.requests().isEmpty());
}

// A refresh asked for while another runs (after an accepted friend, a sent file) is not lost:
// the running one may have read the lists before the change, so it runs once more.
TEST_F(SharingFriendsTest, ARefreshAskedForDuringAnotherShowsTheChange)
{
    Person alice(service, QStringLiteral("alice"));
    Person bob(service, QStringLiteral("bob"));

    // The change must come after the running refresh read the lists and before it ends; the
    // event loop may run a refresh through in one go, so this is tried until it does.
    bool first = false;
    bool changedMidway = false;
    // Each attempt empties Alice's friends on the service and finishes a refresh. It then starts
    // another and spins until that refresh's GET friends request is recorded. If the refresh is
    // still running at that moment it was caught midway; otherwise the test waits for it to end
    // and tries again, at most 50 times.
    for (int attempt = 0; attempt < 50 && !changedMidway; ++attempt) {
        service.setFriends(alice.user().id, FriendList{});
        run(alice.model->refresh());
        ASSERT_TRUE(alice.model->friends().isEmpty());
        service.clearRequests();
        first = false;
        QCoro::connect(alice.model->refresh(), alice.model.get(), [&] { first = true; });
        ASSERT_TRUE(spinUntil(
            [&] { return !service.requestsTo("GET", QStringLiteral("friends")).isEmpty(); }));
        changedMidway = alice.model->isRefreshing();
        if (!changedMidway) {
            ASSERT_TRUE(spinUntil([&] { return first; }));
        }
    }
    ASSERT_TRUE(changedMidway) << "no refresh was caught between reading the lists and its end";
    // Bob becomes a friend only after the running refresh has read the empty list, and a second
    // refresh is asked for while that one still runs.
    service.setFriends(alice.user().id, FriendList{{bob.user()}, {}, {}});
    bool second = false;
    QCoro::connect(alice.model->refresh(), alice.model.get(), [&] { second = true; });

    // Both refreshes must report done, with no refresh left running.
    ASSERT_TRUE(spinUntil([&] { return first && second && !alice.model->isRefreshing(); }));
    EXPECT_FALSE(alice.model->error()) << alice.model->error()->toStdString();
    EXPECT_EQ(alice.model->friends(), QList<SharingUser>{bob.user()});
    // Exactly two reads of the friends list: the refresh that was running and one more run for the
    // request made during it, not a third.
    EXPECT_EQ(service.requestsTo("GET", QStringLiteral("friends")).size(), 2);
}
