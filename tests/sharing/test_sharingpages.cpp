// Walking the message pages with a scripted page loader.
#include "core/apperror.h"
#include "sharing/sharingmessagepages.h"
#include "transport/transporttesthelpers.h"

#include <QMap>
#include <gtest/gtest.h>
#include <limits>

using namespace wm;
using namespace wm::test;

namespace {

// The returned pointer is kept only so that the registration runs during static initialisation;
// gtest takes ownership of the environment.
[[maybe_unused]] ::testing::Environment *const pagesChineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

// The id is the only field the tests set, and they compare lists only through ids().
SharingMessage message(const QString &id)
{
    SharingMessage m;
    m.id = id;
    return m;
}

QList<SharingMessage> messages(const QStringList &ids)
{
    QList<SharingMessage> list;
    for (const QString &id : ids)
        list.append(message(id));
    return list;
}

// Keeps order and duplicates, so expectations show both what fetchAll kept and in which order.
QStringList ids(const QList<SharingMessage> &list)
{
    QStringList result;
    for (const SharingMessage &m : list)
        result.append(m.id);
    return result;
}

// Pages by path; records the paths asked for.
struct Pages {
    // The page served for each exact request path. A path that is not in the map makes fetch throw
    // AppError::unavailable, and the tests use that to spot requests they did not expect.
    QMap<QString, MessageList> byPath;
    // Every requested path, in order, including the ones that threw.
    QStringList asked;

    // The lambda captures this, so the Pages object must outlive the task that fetchAll returns.
    // The path is recorded before the lookup, so an unexpected request is still counted.
    SharingMessagePages::Fetch fetch()
    {
        return [this](QString path) -> QCoro::Task<MessageList> {
            asked.append(path);
            if (!byPath.contains(path))
                throw AppError::unavailable("unexpected page");
            co_return byPath.value(path);
        };
    }
};

} // namespace

TEST(SharingMessagePages, OnePageWithoutCursors)
{
    Pages pages;
    // The fields are inbox, outbox, the inbox cursor and the outbox cursor. Two empty cursors mean
    // there is nothing older, so the walk ends after this single request.
    pages.byPath["messages"] = {messages({"a", "b", "a"}), messages({"a"}), {}, {}};
    const MessageList all = run(SharingMessagePages::fetchAll(pages.fetch()));
    EXPECT_EQ(ids(all.inbox), QStringList({"a", "b", "a"})); // the first page is kept as it is
    EXPECT_EQ(ids(all.outbox), QStringList({"a"}));
    EXPECT_FALSE(all.nextInboxBefore);
    EXPECT_EQ(pages.asked, QStringList({"messages"}));
}

TEST(SharingMessagePages, CursorsWalkBackwardsAndDuplicatesAreDropped)
{
    Pages pages;
    // Inbox cursor 50 with no outbox cursor: the next path carries inboxBefore=50 and
    // outboxBefore=1 for the finished outbox. On that page only the first i2 is new, and the
    // repeated i1 is dropped. "x" stays in both lists because duplicates are dropped per list.
    pages.byPath["messages"] = {messages({"i1", "x"}), messages({"o1", "x"}), 50, std::nullopt};
    // The outbox is finished: its part of later pages is ignored.
    pages.byPath["messages?inboxBefore=50&outboxBefore=1"] = {messages({"i2", "i1", "i2"}),
                                                              messages({"ignored"}), 49, 3};
    // This page has no inbox cursor, so the walk stops here after three requests.
    pages.byPath["messages?inboxBefore=49&outboxBefore=1"] = {messages({"i3", "x"}), {}, {}, {}};
    const MessageList all = run(SharingMessagePages::fetchAll(pages.fetch()));
    EXPECT_EQ(ids(all.inbox), QStringList({"i1", "x", "i2", "i3"}));
    EXPECT_EQ(ids(all.outbox), QStringList({"o1", "x"}));
    EXPECT_FALSE(all.nextInboxBefore);
    EXPECT_FALSE(all.nextOutboxBefore);
    EXPECT_EQ(pages.asked.size(), 3);
}

TEST(SharingMessagePages, CursorsThatDoNotMoveAreRefused)
{
    // A following cursor that is not strictly lower and positive yields "stuck" after the second
    // request. A first cursor of zero or below yields "invalid" before any second request.
    const QString stuck = QStringLiteral("invalid: 分享列表分页没有前进。");
    const QString invalid = QStringLiteral("invalid: 分享列表分页信息无效。");
    const struct {
        std::optional<qint64> firstInbox;
        std::optional<qint64> firstOutbox;
        std::optional<qint64> secondInbox;
        std::optional<qint64> secondOutbox;
        QString outcome;
        int requests;
    } cases[] = {
        {50, {}, 50, {}, stuck, 2},
        {50, {}, 51, {}, stuck, 2},
        {50, {}, 0, {}, stuck, 2},
        {50, {}, -3, {}, stuck, 2},
        {50, 9, {}, 9, stuck, 2},
        {0, {}, {}, {}, invalid, 1},
        {{}, -1, {}, {}, invalid, 1},
        {50, {}, 49, {}, QStringLiteral("unavailable: unexpected page"), 3}, // continues to a third
                                                                             // page
    };
    for (const auto &c : cases) {
        Pages pages;
        pages.byPath["messages"] = {{}, {}, c.firstInbox, c.firstOutbox};
        // The second page sits at the path fetchAll is expected to build from the first cursors,
        // with a missing cursor written as 1. In the invalid cases this path is never asked for.
        pages.byPath[QStringLiteral("messages?inboxBefore=%1&outboxBefore=%2")
                         .arg(c.firstInbox.value_or(1))
                         .arg(c.firstOutbox.value_or(1))] = {{}, {}, c.secondInbox, c.secondOutbox};
        EXPECT_EQ(outcomeOf(SharingMessagePages::fetchAll(pages.fetch())), c.outcome)
            << c.firstInbox.value_or(-99) << " " << c.secondInbox.value_or(-99);
        EXPECT_EQ(pages.asked.size(), c.requests);
    }
}

TEST(SharingMessagePages, CancellationStopsBeforeTheNextRequest)
{
    Pages pages;
    pages.byPath["messages"] = {messages({"a"}), {}, 5, {}};
    try {
        // The check always reports cancelled, yet the first page is still fetched. The walk then
        // throws Cancelled before the request for cursor 5.
        run(SharingMessagePages::fetchAll(pages.fetch(), [] { return true; }));
        // Reached only if fetchAll returns instead of throwing.
        ADD_FAILURE();
    } catch (const HttpError &error) {
        EXPECT_EQ(error.kind(), HttpError::Kind::Cancelled);
    }
    EXPECT_EQ(pages.asked, QStringList({"messages"}));
}

// A service that always has an older page: `perPage` new messages in each list, `extra`
// characters of manifest text each, and cursors that keep going down. `lastPage`, when set, is
// the page after which both lists end.
struct EndlessPages {
    // Number of messages per list on each page, so every page adds 2 × perPage messages.
    int perPage = 1;
    // Length of each message's encryptedManifest, which counts toward the character bound.
    qsizetype extra = 0;
    // When empty, the pages never end.
    std::optional<int> lastPage;
    // Number of requests so far; it also numbers the pages from 1.
    int asked = 0;

    SharingMessagePages::Fetch fetch()
    {
        return [this](QString) -> QCoro::Task<MessageList> {
            const int page = ++asked;
            MessageList list;
            for (int i = 0; i < perPage; ++i) {
                for (QList<SharingMessage> *box : {&list.inbox, &list.outbox}) {
                    // The ids include the page number and the list, for example "3-0-in", so no
                    // two are equal and none is dropped as a duplicate.
                    SharingMessage m =
                        message(QStringLiteral("%1-%2-%3")
                                    .arg(page)
                                    .arg(i)
                                    .arg(box == &list.inbox ? QStringLiteral("in")
                                                            : QStringLiteral("out")));
                    m.encryptedManifest = QString(extra, u'A');
                    box->append(m);
                }
            }
            if (!lastPage || page < *lastPage) {
                // Page 1 gives max − 1, page 2 gives max − 2 and so on, so the cursors keep
                // falling and stay positive, and neither the stuck check nor the invalid check
                // fires.
                list.nextInboxBefore = std::numeric_limits<qint64>::max() - page;
                list.nextOutboxBefore = std::numeric_limits<qint64>::max() - page;
            }
            co_return list;
        };
    }
};

TEST(SharingMessagePages, OneWalkIsBounded)
{
    // Each case's EndlessPages is written as {perPage, extra, lastPage}, with asked left at 0.
    const QString tooLong = QStringLiteral("invalid: 分享服务返回的列表过长，已停止刷新。");
    using SharingMessagePages::maximumMessageCharacters;
    using SharingMessagePages::maximumMessages;
    using SharingMessagePages::maximumPages;
    const struct {
        const char *name;
        EndlessPages pages;
        QString outcome;
        int requests;
    } cases[] = {
        {"cursors without end", {1, 0, {}}, tooLong, maximumPages},
        {"the last allowed page ends it", {1, 0, maximumPages}, "", maximumPages},
        // 2 x 25 x 100 = 5,000 messages fill the bound exactly; one more is refused.
        {"messages up to the bound", {25, 0, maximumPages}, "", maximumPages},
        // 52 a page: 96 pages hold 4,992, the 97th passes the bound.
        {"one page past the message bound",
         {26, 0, maximumPages},
         tooLong,
         int(maximumMessages / 52) + 1},
        {"many messages on a few pages", {int(maximumMessages), 0, {}}, tooLong, 1},
        // Two messages of just under 1 Mi characters a page: past the 32 Mi-character bound on
        // the 17th page.
        {"large messages",
         {1, 1024 * 1024 - 64, {}},
         tooLong,
         int(maximumMessageCharacters / (2 * 1024 * 1024)) + 1},
    };
    for (const auto &c : cases) {
        // Copied so that each case starts from asked = 0 without touching the const array. The
        // lambda captures this copy, which lives for the whole iteration.
        EndlessPages pages = c.pages;
        EXPECT_EQ(outcomeOf(SharingMessagePages::fetchAll(pages.fetch())), c.outcome) << c.name;
        EXPECT_EQ(pages.asked, c.requests) << c.name;
    }
}
