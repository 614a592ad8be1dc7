// The sharing and account records: strict reading, writing, and the configuration check.
#include "core/jsoncoding.h"
#include "sharing/accountrecords.h"
#include "sharing/sharingrecords.h"
#include "support/errorof.h"
#include "transport/transporttesthelpers.h"

#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

[[maybe_unused]] ::testing::Environment *const recordsChineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

QJsonObject object(const char *json)
{
    return json::decodeObject(QByteArray(json));
}

const char messageJson[] =
    R"({"id":"m","senderID":"s","recipientID":"r","encryptedManifest":"e","byteCount":5,)"
    R"("chunkCount":1,"createdAt":"c","expiresAt":"x","status":"ready","chunkIndices":[0],"extra":1})";

} // namespace

// Each damaged copy must fail as a whole: no half-filled SharingMessage comes back when one field
// is wrong. The round trip through toJson and fromJson must give an equal value, so every field
// read is also written.
TEST(SharingRecords, MessagesAreReadWholeOrNotAtAll)
{
    const SharingMessage message = SharingMessage::fromJson(object(messageJson));
    EXPECT_EQ(message.byteCount, 5);
    EXPECT_EQ(message.chunkIndices, QList<qint64>{0});
    EXPECT_EQ(SharingMessage::fromJson(message.toJson()), message);

    // Each lambda damages exactly one key, so a case that decodes points at the one missing check.
    // "5" shows that strings are not coerced to numbers, and 5.5 shows that a fractional double is
    // refused for an integer field. Null counts as absent for a required string, and a string
    // inside chunkIndices is refused element by element.
    const std::function<void(QJsonObject &)> breakages[] = {
        [](QJsonObject &o) { o.remove("chunkIndices"); },
        [](QJsonObject &o) { o["byteCount"] = "5"; },
        [](QJsonObject &o) { o["byteCount"] = 5.5; },
        [](QJsonObject &o) { o["status"] = QJsonValue::Null; },
        [](QJsonObject &o) { o["chunkIndices"] = QJsonArray{"0"}; },
        [](QJsonObject &o) { o["createdAt"] = 1; },
    };
    for (const auto &breakage : breakages) {
        // A fresh copy for every breakage keeps the damage from piling up, so each case differs
        // from the valid body by one key only.
        QJsonObject o = object(messageJson);
        breakage(o);
        EXPECT_EQ(errorOf([&] { SharingMessage::fromJson(o); }), QStringLiteral("DecodingError"));
    }
}

// An absent cursor and a null cursor both read as nullopt. Zero is kept as a real cursor, so 0 and
// "no more pages" stay distinct. The arrays are required, array elements must be objects, and a
// cursor given as a string is refused.
TEST(SharingRecords, MessageListCursors)
{
    const struct {
        const char *json;
        std::optional<qint64> inbox;
        std::optional<qint64> outbox;
    } cases[] = {
        {R"({"inbox":[],"outbox":[]})", std::nullopt, std::nullopt},
        {R"({"inbox":[],"outbox":[],"nextInboxBefore":null,"nextOutboxBefore":null})", std::nullopt,
         std::nullopt},
        {R"({"inbox":[],"outbox":[],"nextInboxBefore":0,"nextOutboxBefore":7})", 0, 7},
    };
    for (const auto &c : cases) {
        const MessageList list = MessageList::fromJson(object(c.json));
        EXPECT_EQ(list.nextInboxBefore, c.inbox) << c.json;
        EXPECT_EQ(list.nextOutboxBefore, c.outbox) << c.json;
    }
    // "outbox" is missing here; an empty inbox alone is not enough.
    EXPECT_EQ(errorOf([] { MessageList::fromJson(object(R"({"inbox":[]})")); }),
              QStringLiteral("DecodingError"));
    // A number where a message object belongs fails the whole list.
    EXPECT_EQ(errorOf([] { MessageList::fromJson(object(R"({"inbox":[1],"outbox":[]})")); }),
              QStringLiteral("DecodingError"));
    EXPECT_EQ(errorOf([] {
                  MessageList::fromJson(
                      object(R"({"inbox":[],"outbox":[],"nextInboxBefore":"5"})"));
              }),
              QStringLiteral("DecodingError"));
}

// A manifest with only a name and a byte count lacks its third field and is refused.
TEST(SharingRecords, ManifestUsersAndLocalRecords)
{
    EXPECT_EQ(errorOf([] { ShareManifest::fromJson(object(R"({"name":"a","byteCount":1})")); }),
              QStringLiteral("DecodingError"));
    const ShareManifest manifest{"a.txt", 3, "public.plain-text"};
    EXPECT_EQ(ShareManifest::fromJson(manifest.toJson()), manifest);

    // Equality compares displayName too: two users with the same id differ once one display name
    // changes.
    const SharingUser ann{"id", "ann", "Ann", "key"};
    SharingUser other = ann;
    other.displayName = QStringLiteral("Anna");
    EXPECT_NE(ann, other);

    // A non-ASCII name and a source path with a space check that the text and the URL both survive
    // the round trip.
    const PendingShare pending{
        "m", "报告 v2.pdf", "Ann", 9,
        ann, "sealed",      1,     QUrl::fromLocalFile(QStringLiteral("/tmp/out/m/so urce"))};
    const QJsonObject written = pending.toJson();
    EXPECT_EQ(written["sourceURL"].toString(), QStringLiteral("file:///tmp/out/m/so%20urce"));
    // The recipient is nested as a whole user object, public key included, not as a bare id.
    EXPECT_EQ(written["recipient"].toObject()["publicKey"].toString(), QStringLiteral("key"));
    EXPECT_EQ(PendingShare::fromJson(written), pending);
    QJsonObject broken = written;
    broken["sourceURL"] = QStringLiteral("http://a b");
    // Both an unparsable URL and an empty string must fail with exactly this text. The message
    // from what() is pinned, not only the error type.
    const std::pair<QString, const char *> brokenTransfers[] = {
        {QStringLiteral("http://a b"), "\"sourceURL\": not a URL"},
        {QString(), "\"sourceURL\": not a URL"}};
    for (const auto &[url, text] : brokenTransfers) {
        broken["sourceURL"] = url;
        try {
            PendingShare::fromJson(broken);
            // This is reached only when fromJson did not throw; the text names the message that
            // was expected.
            ADD_FAILURE() << text;
        } catch (const json::DecodingError &error) {
            EXPECT_STREQ(error.what(), text);
        }
    }
    // Restoring a valid sourceURL first leaves the recipient as the only damaged key.
    broken["sourceURL"] = written["sourceURL"];
    broken["recipient"] = 3;
    EXPECT_EQ(errorOf([&] { PendingShare::fromJson(broken); }), QStringLiteral("DecodingError"));

    const LocalSharedFile file{"d", "a", 1, QUrl::fromLocalFile(QStringLiteral("/x/Files/a"))};
    EXPECT_EQ(LocalSharedFile::fromJson(file.toJson()), file);

    // One complete friend decodes. A search result whose user has only an id fails as a whole; it
    // does not drop that element.
    const FriendList friends = FriendList::fromJson(
        object(R"({"friends":[{"id":"1","username":"u","displayName":"U","publicKey":"k"}],)"
               R"("incomingRequests":[],"outgoingRequests":[]})"));
    EXPECT_EQ(friends.friends.size(), 1);
    EXPECT_EQ(errorOf([] { UserSearch::fromJson(object(R"({"users":[{"id":"1"}]})")); }),
              QStringLiteral("DecodingError"));
}

// validate yields an empty text when it accepts (ok) and the refusal text otherwise. The account
// must be enabled, and email sign-in is needed unless apple is explicitly true. The project id
// must have 6 to 63 characters: "a" plus 62 b's is 63 and passes, 64 fails. It must start with a
// lowercase letter and must not end with a hyphen. The key must have 20 to 128 characters from
// letters, digits, '_' and '-', so "+" and "/" fail.
TEST(AccountRecords, ConfigurationCheck)
{
    const QString ok = QString();
    const QString refused = QStringLiteral("邮箱登录暂未开放，请稍后重试。");
    const QString key20 = QString(20, u'k');
    const struct {
        bool enabled;
        bool email;
        std::optional<bool> apple;
        std::optional<QString> project;
        std::optional<QString> apiKey;
        QString outcome;
    } cases[] = {
        {true, true, {}, "proj-1", key20, ok},
        {false, true, {}, "proj-1", key20, refused},
        {true, false, {}, "proj-1", key20, refused},
        {true, false, true, "proj-1", key20, ok},
        {true, false, false, "proj-1", key20, refused},
        {true, true, {}, "abcde", key20, refused},
        {true, true, {}, "abcdef", key20, ok},
        {true, true, {}, "a" + QString(62, u'b'), key20, ok},
        {true, true, {}, "a" + QString(63, u'b'), key20, refused},
        {true, true, {}, "Abcdef", key20, refused},
        {true, true, {}, "1bcdef", key20, refused},
        {true, true, {}, "abcde-", key20, refused},
        {true, true, {}, "abcdef\n", key20, refused}, // no match before a final line break
        {true, true, {}, std::nullopt, key20, refused},
        {true, true, {}, "proj-1", QString(19, u'k'), refused},
        {true, true, {}, "proj-1", QString(128, u'k'), ok},
        {true, true, {}, "proj-1", QString(129, u'k'), refused},
        {true, true, {}, "proj-1", key20 + "+", refused},
        {true, true, {}, "proj-1", key20 + "/", refused},
        {true, true, {}, "proj-1", key20 + "\n", refused},
        {true, true, {}, "proj-1", "_-" + key20, ok},
        {true, true, {}, "proj-1", std::nullopt, refused},
    };
    for (const auto &c : cases) {
        // The aggregate's order is enabled, email, project, apiKey, apple. This differs from the
        // table's columns, so the table is reordered here.
        const AccountConfiguration configuration{c.enabled, c.email, c.project, c.apiKey, c.apple};
        // The project and key are streamed into the failure message, with "-" standing for
        // nullopt, so a failing row can be identified.
        EXPECT_EQ(errorOf([&] { configuration.validate(); }), c.outcome)
            << c.project.value_or("-").toStdString() << " " << c.apiKey.value_or("-").toStdString();
    }
    // Only the kind of a thrown AppError is checked here: a default-built configuration's refusal
    // must be Unavailable.
    try {
        AccountConfiguration{}.validate();
    } catch (const AppError &error) {
        EXPECT_EQ(error.kind(), AppError::Kind::Unavailable);
    }
}

// Optional keys default when absent: appleEnabled, the binding's email and identityID, and
// emailVerified. emailPasswordEnabled, providers and email are required. AccountRefreshed reads
// snake_case keys such as refresh_token.
TEST(AccountRecords, OptionalKeysAndRequiredOnes)
{
    EXPECT_FALSE(
        AccountConfiguration::fromJson(object(R"({"enabled":true,"emailPasswordEnabled":true})"))
            .appleEnabled);
    EXPECT_EQ(errorOf([] { AccountConfiguration::fromJson(object(R"({"enabled":true})")); }),
              QStringLiteral("DecodingError"));
    EXPECT_EQ(errorOf([] { AccountBinding::fromJson(object(R"({"linked":true})")); }),
              QStringLiteral("DecodingError"));
    const AccountBinding binding =
        AccountBinding::fromJson(object(R"({"linked":false,"providers":[]})"));
    EXPECT_FALSE(binding.email);
    EXPECT_FALSE(binding.identityID);
    EXPECT_EQ(errorOf([] { AccountEmailStatus::fromJson(object(R"({"localId":"l"})")); }),
              QStringLiteral("DecodingError"));
    EXPECT_FALSE(
        AccountEmailStatus::fromJson(object(R"({"localId":"l","email":"e"})")).emailVerified);
    EXPECT_EQ(
        AccountRefreshed::fromJson(object(R"({"user_id":"u","id_token":"i","refresh_token":"r"})"))
            .refresh_token,
        QStringLiteral("r"));

    // Optional members that are nullopt are left out of toJson, not written as null. Reading the
    // object back restores them as nullopt, so equality holds.
    const AccountRecoveryState state{"p", "u", "code", "vault", std::nullopt, std::nullopt};
    const QJsonObject written = state.toJson();
    EXPECT_FALSE(written.contains("refreshToken"));
    EXPECT_FALSE(written.contains("pendingDeletionToken"));
    EXPECT_EQ(AccountRecoveryState::fromJson(written), state);

    const AccountDeletionIntent intent{"a@b", "p", "u", "t", false, std::nullopt};
    // The same omission applies to identityID, the last member of the deletion intent.
    EXPECT_FALSE(intent.toJson().contains("identityID"));
    EXPECT_EQ(AccountDeletionIntent::fromJson(intent.toJson()), intent);
}

// A reply body read by the fast parser gives what the generic reader gives for the same bytes,
// values and error texts alike; the texts are pinned too, so both cannot drift together.
TEST(SharingRecords, BodiesReadAsTheGenericReaderReadsThem)
{
    // The valid message body. It is used whole and also in edited copies whose single substitution
    // breaks one field.
    const QByteArray message(messageJson);
    // A complete SharingUser body, reused for the friend-list and single-user comparisons.
    const QByteArray user = R"({"id":"u","username":"n","displayName":"d","publicKey":"k"})";
    // More fields than the fast reader lists up front.
    const QByteArray wide =
        QByteArray(messageJson)
            .replace("\"extra\":1",
                     "\"a\":1,\"b\":2,\"c\":3,\"d\":4,\"e\":5,\"f\":6,\"g\":7,\"chunkCount\":2");
    // error is nullptr when the case fails but its text is not pinned. Such a case must still
    // fail, as the has_value check below requires.
    struct Case {
        QByteArray messages; // a MessageList body
        const char *error;   // "" when it decodes
    };
    // Other edge cases covered: a duplicated "inbox" key, where the later array wins. A cursor of
    // 9007199254740995, which lies above 2^53 = 9007199254740992 and so cannot be held exactly by
    // a double. A null "status", reported as missing like an absent key.
    const Case cases[] = {
        {"{\"inbox\":[" + message + "],\"outbox\":[],\"nextInboxBefore\":7}", ""},
        {"{\"inbox\":[" + wide + "," + message + "],\"outbox\":[" + message +
             "],\"nextOutboxBefore\":null}",
         ""},
        {"{\"inbox\":[],\"inbox\":[" + message + "],\"outbox\":[]}", ""},
        {"{\"inbox\":[],\"outbox\":[],\"nextInboxBefore\":9007199254740995}", ""},
        {"{\"inbox\":[],\"outbox\":[],\"nextInboxBefore\":1.5}",
         "\"nextInboxBefore\": not a whole number"},
        {"{\"inbox\":[],\"outbox\":[],\"nextOutboxBefore\":\"3\"}",
         "\"nextOutboxBefore\": expected a number, found a string"},
        {R"({"inbox":[]})", "\"outbox\": missing"},
        {R"({"inbox":{},"outbox":[]})", "\"inbox\": expected an array, found an object"},
        {R"({"inbox":[],"outbox":[null]})", "\"outbox\": element is not an object"},
        {"{\"inbox\":[" + QByteArray(message).replace("[0]", "[0,null]") + "],\"outbox\":[]}",
         "\"chunkIndices\": expected a number, found null"},
        {"{\"inbox\":[" + QByteArray(message).replace("[0]", "[2.5]") + "],\"outbox\":[]}",
         "\"chunkIndices\": not a whole number"},
        {"{\"inbox\":[" + QByteArray(message).replace("[0]", "{}") + "],\"outbox\":[]}",
         "\"chunkIndices\": expected an array, found an object"},
        {"{\"inbox\":[" + QByteArray(message).replace("\"status\":\"ready\"", "\"status\":null") +
             "],\"outbox\":[]}",
         "\"status\": missing"},
        // Refused by the fast parser (beyond 64 bits, not an object, bad syntax): judged by the
        // generic reader.
        {"{\"x\":123456789012345678901234567890,\"inbox\":[],\"outbox\":[]}", ""},
        {"[]", nullptr},
        {"{\"inbox\":[", nullptr},
    };
    using Verdict = std::pair<std::optional<QJsonObject>, std::string>;
    // The verdict turns a decode into either its re-encoded object or the error text. One
    // EXPECT_EQ then compares success and failure alike, and toJson gives the values a common
    // form.
    const auto verdict = [](auto decode) -> Verdict {
        try {
            return {decode().toJson(), {}};
        } catch (const json::DecodingError &error) {
            return {std::nullopt, error.what()};
        }
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.messages.toStdString());
        // The generic path first builds a QJsonObject and then reads it; the fast path reads the
        // raw bytes directly.
        const Verdict generic =
            verdict([&] { return MessageList::fromJson(json::decodeObject(c.messages)); });
        EXPECT_EQ(verdict([&] { return MessageList::fromJsonBytes(c.messages); }), generic);
        if (c.error) {
            EXPECT_EQ(generic.second, c.error);
        }
        // An empty text demands success, while any non-empty text or nullptr demands failure.
        EXPECT_EQ(generic.first.has_value(), c.error && !*c.error);
    }
    // cases[1] has the wide message first and the plain one second. The wide message carries
    // chunkCount twice, first 1 and then 2.
    const MessageList read = MessageList::fromJsonBytes(cases[1].messages);
    ASSERT_EQ(read.inbox.size(), 2);
    EXPECT_EQ(read.inbox.at(0).chunkCount, 2); // of a key given twice, the last one counts
    EXPECT_EQ(read.inbox.at(1), SharingMessage::fromJson(object(messageJson)));
    EXPECT_FALSE(read.nextOutboxBefore);
    // The fast reader keeps the exact 64-bit value, not a rounded double.
    EXPECT_EQ(MessageList::fromJsonBytes(cases[3].messages).nextInboxBefore, 9007199254740995);

    // The same user appears as a friend and as an outgoing request, so both lists are compared
    // through toJson.
    const QByteArray friends = "{\"friends\":[" + user +
                               "],\"incomingRequests\":[],"
                               "\"outgoingRequests\":[" +
                               user + "]}";
    EXPECT_EQ(FriendList::fromJsonBytes(friends).toJson(),
              FriendList::fromJson(json::decodeObject(friends)).toJson());
    EXPECT_EQ(FriendList::fromJsonBytes(friends).outgoingRequests.value(0).publicKey, u"k");
    EXPECT_EQ(SharingUser::fromJsonBytes(user), SharingUser::fromJson(json::decodeObject(user)));
    // The element has an id but lacks "username", which is the key the error names.
    EXPECT_EQ(verdict([] { return UserSearch::fromJsonBytes(R"({"users":[{"id":"1"}]})"); }),
              Verdict(std::nullopt, "\"username\": missing"));
}
