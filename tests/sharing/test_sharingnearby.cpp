// Nearby people through the model: two models that find each other through in-process
// discovery (and, in the test session, through a real Avahi daemon), the rules of one pass,
// and the failure of the browser.
#include "core/base64.h"
#include "core/crypto.h"
#include "platform/avahiservicediscovery.h"
#include "sharingperson.h"
#include "support/fakeservicediscovery.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

// The environment is registered for its side effect during static initialisation, so the pointer
// itself is never read.
[[maybe_unused]] ::testing::Environment *const chineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

// The service type that the models advertise and browse under. advertised() counts only endpoints
// of this type, and the pass test publishes its names under it.
const QString peopleType = QStringLiteral("_wmpeople._tcp");

// A person whose model searches through `discovery`.
struct Person : SharingPerson {
    Person(FakeSharingService &service, ServiceDiscovery &discovery, const QString &username)
        : SharingPerson(service, username, &discovery)
    {}
};

// Gives a brace-less UUID string, the form a pass accepts as a name, unlike "not-a-uuid" below.
QString newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Every person in a test shares this one fake service and one fake discovery, which is how their
// models see each other's advertisements and records.
class SharingNearbyTest : public ::testing::Test {
protected:
    FakeSharingService service;
    FakeServiceDiscovery discovery;

    // The user ids looked up at the service, by everyone or by one person.
    QStringList lookedUp(const Person *by = nullptr) const
    {
        QStringList ids;
        for (const RecordedRequest &request : service.requests()) {
            const QString target = QString::fromUtf8(request.target);
            // With `by` set, only requests whose bearer token is that person's identity token
            // count, so one person's lookups can be told apart from another's.
            if (by && request.header("Authorization") !=
                          "Bearer " + by->model->identity()->token.toUtf8())
                continue;
            // mid(10) drops the ten characters of "/v2/users/", so "/v2/users/abc" gives "abc".
            // The list keeps the order the requests were made.
            if (request.method == "GET" && target.startsWith(QStringLiteral("/v2/users/")))
                ids.append(target.mid(10));
        }
        return ids;
    }
    int advertised(const QString &name) const
    {
        int count = 0;
        // The bool adds as 0 or 1, so a result above 1 would show the same name advertised twice.
        for (const ServiceEndpoint &endpoint : discovery.services())
            count += endpoint.type == peopleType && endpoint.name == name;
        return count;
    }
};

} // namespace

TEST_F(SharingNearbyTest, TwoUsersFindEachOtherAndStopWithdraws)
{
    Person ann(service, discovery, QStringLiteral("ann"));
    Person ben(service, discovery, QStringLiteral("ben"));
    ann.model->startNearby();
    // The second call must not advertise again; the checks below expect a count of exactly 1.
    ann.model->startNearby(); // once is enough
    ben.model->startNearby();
    ASSERT_TRUE(spinUntil([&] {
        return ann.model->nearbyUsers() == QList<SharingUser>{ben.user()} &&
               ben.model->nearbyUsers() == QList<SharingUser>{ann.user()};
    }));
    EXPECT_EQ(advertised(ann.user().id), 1);
    EXPECT_EQ(advertised(ben.user().id), 1);
    // The own advertisement is never looked up.
    EXPECT_FALSE(lookedUp(&ann).contains(ann.user().id));
    EXPECT_TRUE(lookedUp(&ann).contains(ben.user().id));
    // Fetched records are not pinned.
    EXPECT_FALSE(ann.model->knownUsers().contains(ben.user().id));

    ben.model->stopNearby();
    EXPECT_TRUE(ben.model->nearbyUsers().isEmpty());
    // Stopping empties Ben's own list at once, but the withdrawal reaches the discovery and Ann
    // only later, hence the waits.
    EXPECT_TRUE(spinUntil([&] { return advertised(ben.user().id) == 0; }));
    EXPECT_TRUE(spinUntil([&] { return ann.model->nearbyUsers().isEmpty(); }));
    EXPECT_FALSE(ann.model->error());
}

TEST_F(SharingNearbyTest, PassLooksAtThirtyUuidNamesAndSkipsItsOwn)
{
    Person ann(service, discovery, QStringLiteral("ann"));
    QStringList names;
    for (int i = 0; i < 32; ++i)
        names.append(newID());
    for (const QString &name : names)
        discovery.publish(name, peopleType, 1); // nothing listens on port 1
    // Republishing names[0] on another port must not give it a second lookup.
    discovery.publish(names[0], peopleType, 2); // the same name twice: one entry
    discovery.publish(QStringLiteral("not-a-uuid"), peopleType, 1);
    // Clearing here leaves only the requests made by the pass for lookedUp() to compare.
    service.clearRequests();

    ann.model->startNearby();
    names.append(ann.user().id);
    names.sort();
    // With 32 UUIDs plus Ann's own id, the sorted list has 33 names and the pass takes the first
    // 30. If Ann's id is among them, it is dropped and 29 lookups are expected; otherwise all 30
    // are. "not-a-uuid" is never expected.
    QStringList expected = names.mid(0, 30);
    expected.removeAll(ann.user().id);
    // The wait ends at the expected count, and the exact comparison then fails on any extra,
    // missing or reordered lookup.
    ASSERT_TRUE(spinUntil([&] { return lookedUp().size() >= expected.size(); }));
    EXPECT_EQ(lookedUp(), expected);
    EXPECT_TRUE(ann.model->nearbyUsers().isEmpty());
}

TEST_F(SharingNearbyTest, PinnedKeyIsTheOneProven)
{
    Person ann(service, discovery, QStringLiteral("ann"));
    Person ben(service, discovery, QStringLiteral("ben"));
    ann.model->pinContact(ben.user());
    ben.model->startNearby();
    ann.model->startNearby();
    ASSERT_TRUE(spinUntil([&] { return ann.model->nearbyUsers() == QList<SharingUser>{ben.user()}; }));
    // A pinned contact is used as it is, so no lookup is made for Ben.
    EXPECT_FALSE(lookedUp().contains(ben.user().id));

    // A user pinned with another key than the device proves is never listed.
    Person cat(service, discovery, QStringLiteral("cat"));
    Person dan(service, discovery, QStringLiteral("dan"));
    SharingUser wrong = cat.user();
    wrong.publicKey = base64::encode(crypto::x25519Generate().publicKey);
    dan.model->pinContact(wrong);
    cat.model->startNearby();
    dan.model->startNearby();
    // Dan's passes see Ann, Ben and Cat; Ben is fetched and proven, Cat is not.
    ASSERT_TRUE(spinUntil([&] {
        // The size of 2 stands for Ann and Ben; Cat is missing from the list, so Dan's pinned
        // wrong key keeps Cat out.
        return dan.model->nearbyUsers().size() == 2 &&
               !dan.model->nearbyUsers().contains(wrong);
    }));
    ann.model->stopNearby();
    ben.model->stopNearby();
    cat.model->stopNearby();
    // Once all three stop advertising, Dan's list empties.
    EXPECT_TRUE(spinUntil([&] { return dan.model->nearbyUsers().isEmpty(); }));
}

TEST_F(SharingNearbyTest, NothingStartsWithoutARegisteredIdentity)
{
    // An empty username gives a model without a registered identity, so startNearby() must publish
    // nothing.
    Person nobody(service, discovery, QString());
    nobody.model->startNearby();
    EXPECT_TRUE(discovery.services().isEmpty());
}

TEST_F(SharingNearbyTest, BrowserFailureIsShownUntilStoppedAndStartedAgain)
{
    Person ann(service, discovery, QStringLiteral("ann"));
    Person ben(service, discovery, QStringLiteral("ben"));
    ben.model->startNearby();
    // The fake browser fails for every model that starts after this point; Ben, who started
    // earlier, keeps advertising.
    discovery.available = false;
    ann.model->startNearby();
    const QString message = QStringLiteral("无法搜索附近用户，请检查本地网络权限。");
    ASSERT_TRUE(spinUntil([&] { return ann.model->error() == message; }));

    // The failed browser is kept: starting again does nothing until a stop.
    discovery.available = true;
    // The error is cleared so that the check at the end shows that the restart did not raise it
    // again.
    ann.model->setError(std::nullopt);
    ann.model->startNearby();
    // Queued events run once before the check, so an advertisement from the repeated start would
    // have had its chance to appear.
    QCoreApplication::processEvents();
    EXPECT_EQ(advertised(ann.user().id), 0);

    ann.model->stopNearby();
    // Only a stop followed by a start makes a new browser, which now succeeds and finds Ben.
    ann.model->startNearby();
    EXPECT_TRUE(spinUntil([&] { return ann.model->nearbyUsers() == QList<SharingUser>{ben.user()}; }));
    EXPECT_FALSE(ann.model->error());
}

TEST(SharingNearbyAvahiTest, TwoUsersFindEachOtherThroughTheDaemon)
{
    // This test runs only when both variables show that the session's Avahi daemon is there;
    // otherwise it is skipped.
    if (!qEnvironmentVariableIsSet("WM_TEST_SESSION") ||
        !qEnvironmentVariableIsSet("WM_AVAHI_DAEMON"))
        GTEST_SKIP() << "needs the Avahi daemon of the test session";
    FakeSharingService service;
    AvahiServiceDiscovery discovery;
    Person ann(service, discovery, QStringLiteral("ann"));
    Person ben(service, discovery, QStringLiteral("ben"));
    ann.model->startNearby();
    ben.model->startNearby();
    ASSERT_TRUE(spinUntil([&] {
        return ann.model->nearbyUsers() == QList<SharingUser>{ben.user()} &&
               ben.model->nearbyUsers() == QList<SharingUser>{ann.user()};
    })) << ann.model->error().value_or(QString()).toStdString();

    // The daemon's own browser lists both users under their ids.
    QProcess browse;
    // The well-known avahi-browse flags resolve each service (-r), print parsable lines (-p) and
    // exit after the current listing (-t), so the process ends on its own.
    browse.start(QStringLiteral("avahi-browse"), {QStringLiteral("-rpt"), peopleType});
    // The browse gets up to 60 seconds to finish.
    ASSERT_TRUE(browse.waitForFinished(60000));
    const QString listing = QString::fromUtf8(browse.readAllStandardOutput());
    EXPECT_TRUE(listing.contains(ann.user().id)) << listing.toStdString();
    EXPECT_TRUE(listing.contains(ben.user().id)) << listing.toStdString();

    ben.model->stopNearby();
    EXPECT_TRUE(ben.model->nearbyUsers().isEmpty());
    EXPECT_TRUE(spinUntil([&] { return ann.model->nearbyUsers().isEmpty(); }));
    ann.model->stopNearby();
}
