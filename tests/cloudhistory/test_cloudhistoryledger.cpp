// The sync state: its file format, binding to an account and booking deletions.
#include "cloudhistory/cloudhistoryledger.h"
#include "cloudhistory/cloudhistorypreflight.h"
#include "cloudhistoryfixture.h"

using namespace wm;
using namespace wm::test;

namespace {

const QString acct1 = QStringLiteral("acct-1");
const QString acct2 = QStringLiteral("acct-2");

// owners is written as a flat array that alternates id and account, e.g. [a, acct-1, b, acct-2].
// The ids are upper-case UUID text.
TEST(CloudHistoryLedgerFile, RoundTripKeepsEveryFieldAndWritesOwnersAsAFlatArray)
{
    CloudHistoryLedger ledger;
    ledger.enabled = true;
    ledger.accountID = acct1;
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    ledger.owners = {{a, acct1}, {b, acct2}};
    ledger.accounts.insert(acct1, {{a, b}, {b}});
    ledger.accounts.insert(acct2, {});

    const QByteArray bytes = ledger.toJsonBytes();
    EXPECT_EQ(CloudHistoryLedger::fromJsonBytes(bytes), ledger);

    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    const QJsonArray owners = object.value(QStringLiteral("owners")).toArray();
    // Two owner pairs become four elements.
    ASSERT_EQ(owners.size(), 4);
    for (int i = 0; i < 4; i += 2) {
        const QString idText = owners.at(i).toString();
        EXPECT_EQ(idText, idText.toUpper()); // UUIDs upper-case
        EXPECT_EQ(owners.at(i + 1).toString(), ledger.owners.value(*json::uuidFromText(idText)));
    }
}

TEST(CloudHistoryLedgerFile, AnUnboundLedgerHasNoAccountKey)
{
    CloudHistoryLedger ledger;
    ledger.unboundDeletions = {QUuid::createUuid()};
    const QJsonObject object = QJsonDocument::fromJson(ledger.toJsonBytes()).object();
    // The key is left out entirely rather than written as null. The next line shows that such a
    // file still reads back equal.
    EXPECT_FALSE(object.contains(QStringLiteral("accountID")));
    EXPECT_EQ(CloudHistoryLedger::fromJsonBytes(ledger.toJsonBytes()), ledger);
}

TEST(CloudHistoryLedgerFile, ReadsOrRefusesEachShape)
{
    const QString id = json::uuidText(QUuid::createUuid());
    const auto file = [](const QString &owners, const QString &extra = {}) {
        return (QStringLiteral("{\"enabled\":false,\"owners\":") + owners +
                QStringLiteral(",\"accounts\":{},\"unboundDeletions\":[]") + extra +
                QStringLiteral("}"))
            .toUtf8();
    };
    // The error text, or nullptr for a file that reads.
    struct Case {
        QByteArray bytes;
        const char *error;
    };
    // Account "b" comes before "a" in the text, so the cases below show which of the two is judged
    // by name rather than by position.
    const QString account = QStringLiteral(",\"accounts\":{\"b\":%1,\"a\":%2}");
    const QString entry =
        QStringLiteral("{\"deletedIDs\":[\"%1\"],\"pendingDeletionIDs\":[]}").arg(id);
    const QList<Case> cases{
        {file(QStringLiteral("[]")), nullptr},
        {file(QStringLiteral("[\"%1\",\"acct\"]").arg(id)), nullptr},
        {file(QStringLiteral("[]"), QStringLiteral(",\"accountID\":null")), nullptr},
        {file(QStringLiteral("[]"), QStringLiteral(",\"unknown\":3")), nullptr},
        {file(QStringLiteral("[]"), account.arg(entry, entry)), nullptr},
        {file(QStringLiteral("{}")), "\"owners\": expected an array, found an object"},
        {file(QStringLiteral("[\"%1\"]").arg(id)), "\"owners\" has an odd number of elements"},
        {file(QStringLiteral("[\"%1\",7]").arg(id)), "an owner is not text"},
        {file(QStringLiteral("[7,\"acct\"]")), "an identifier is not text"},
        {file(QStringLiteral("[\"not-a-uuid\",\"acct\"]")), "an identifier is not a UUID"},
        {file(QStringLiteral("[]"), QStringLiteral(",\"accountID\":5")),
         "\"accountID\": expected a string, found a number"},
        {QByteArrayLiteral("{\"owners\":[],\"accounts\":{},\"unboundDeletions\":[]}"),
         "\"enabled\": missing"},
        {QByteArrayLiteral("{\"enabled\":true,\"owners\":[],\"unboundDeletions\":[]}"),
         "\"accounts\": missing"},
        {QByteArrayLiteral(
             "{\"enabled\":true,\"owners\":[],\"accounts\":{\"a\":{\"deletedIDs\":[]}},"
             "\"unboundDeletions\":[]}"),
         "\"pendingDeletionIDs\": missing"},
        // Of two faulty entries, the one first by name is judged.
        {file(QStringLiteral("[]"), account.arg(QStringLiteral("3"), QStringLiteral("{}"))),
         "\"deletedIDs\": missing"},
        {file(QStringLiteral("[]"), account.arg(QStringLiteral("{}"), QStringLiteral("3"))),
         "an account entry is not an object"},
        {file(QStringLiteral("[]"), account.arg(entry, QStringLiteral("{\"deletedIDs\":[1]}"))),
         "an identifier is not text"},
        {QByteArrayLiteral("{\"enabled\":false,\"owners\":[],\"accounts\":{},"
                           "\"unboundDeletions\":[\"x\"]}"),
         "an identifier is not a UUID"},
        {QByteArrayLiteral("not json"), "not valid JSON: illegal value"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.constData());
        try {
            CloudHistoryLedger::fromJsonBytes(c.bytes);
            if (c.error)
                ADD_FAILURE() << "read, expected: " << c.error;
        } catch (const json::DecodingError &error) {
            // For a case that ought to read, c.error is null. Any exception then fails this
            // comparison, which is what reports the unexpected error.
            EXPECT_STREQ(error.what(), c.error);
        }
    }
}

TEST(CloudHistoryLedgerFile, SalvageKeepsAccountsAndUnboundDeletionsThatStillRead)
{
    const QUuid d1 = QUuid::createUuid();
    const QUuid p1 = QUuid::createUuid();
    const QByteArray bytes =
        QStringLiteral("{\"enabled\":true,\"owners\":{},\"accountID\":\"acct-1\","
                       "\"accounts\":{\"acct-1\":{\"deletedIDs\":[\"%1\"],"
                       "\"pendingDeletionIDs\":[\"%1\"]},\"broken\":{\"deletedIDs\":3}},"
                       "\"unboundDeletions\":[\"%2\",\"junk\"]}")
            .arg(json::uuidText(d1), json::uuidText(p1))
            .toUtf8();
    // Salvage keeps only what still reads. enabled falls back to false, accountID is dropped and
    // the owners object is reset. The broken account and the junk id are discarded, while acct-1
    // and p1 survive.
    const CloudHistoryLedger salvaged = CloudHistoryLedger::salvage(bytes);
    EXPECT_FALSE(salvaged.enabled);
    EXPECT_FALSE(salvaged.accountID);
    EXPECT_TRUE(salvaged.owners.isEmpty());
    EXPECT_EQ(salvaged.accounts.keys(), QStringList{acct1});
    // The pending deletions of acct-1 come through unchanged as {d1}.
    EXPECT_EQ(salvaged.accounts.value(acct1).pendingDeletionIDs, QSet<QUuid>{d1});
    EXPECT_EQ(salvaged.unboundDeletions, QSet<QUuid>{p1});
}

TEST(CloudHistoryLedgerBinding, UnboundDeletionsGoToTheFirstAccountAndLaterItemsStayTheOldOnes)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid(),
                e = QUuid::createUuid(), d1 = QUuid::createUuid(), d2 = QUuid::createUuid();
    CloudHistoryLedger ledger;
    ledger.recordDeletion({d1, d2});
    EXPECT_EQ(ledger.unboundDeletions, (QSet<QUuid>{d1, d2})); // only this grows while unbound
    EXPECT_TRUE(ledger.accounts.isEmpty());

    // The first bind returns false. It takes ownership of the listed ids and moves the unbound
    // deletions into both deletedIDs and pendingDeletionIDs of acct-1.
    EXPECT_FALSE(ledger.bind(acct1, {a, b, c}));
    EXPECT_EQ(ledger.accountID, acct1);
    for (const QUuid &id : {a, b, c})
        EXPECT_EQ(ledger.owners.value(id), acct1);
    EXPECT_EQ(ledger.accounts.value(acct1).deletedIDs, (QSet<QUuid>{d1, d2}));
    EXPECT_EQ(ledger.accounts.value(acct1).pendingDeletionIDs, (QSet<QUuid>{d1, d2}));
    EXPECT_TRUE(ledger.unboundDeletions.isEmpty());

    EXPECT_FALSE(ledger.bind(acct1, {a, b, c})); // same account again

    // Switching to another account returns true. e has no owner yet, so it is booked to acct-1,
    // the account bound before, and acct-2 starts with an empty state.
    EXPECT_TRUE(ledger.bind(acct2, {a, b, c, e}));
    EXPECT_EQ(ledger.accountID, acct2);
    EXPECT_EQ(ledger.owners.value(e), acct1); // recorded while acct-1 was bound
    EXPECT_TRUE(ledger.accounts.contains(acct2));
    EXPECT_EQ(ledger.accounts.value(acct2), CloudHistoryAccountState{});
}

TEST(CloudHistoryLedgerBinding, ADeletionIsBookedAgainstTheItemsOwner)
{
    const QUuid old = QUuid::createUuid(), unowned = QUuid::createUuid();
    CloudHistoryLedger ledger;
    ledger.bind(acct1, {old});
    ledger.bind(acct2, {});
    // old is booked against acct-1, its owner. unowned goes to acct-2, the currently bound
    // account, where it is recorded both as deleted and as pending.
    ledger.recordDeletion({old, unowned});
    EXPECT_EQ(ledger.accounts.value(acct1).pendingDeletionIDs, QSet<QUuid>{old});
    EXPECT_EQ(ledger.accounts.value(acct2).pendingDeletionIDs, QSet<QUuid>{unowned});
    EXPECT_EQ(ledger.accounts.value(acct2).deletedIDs, QSet<QUuid>{unowned});
}

TEST(CloudHistoryPreflightTest, PassesOnlyWithTheServiceAndOurContainerAsArraysOfTexts)
{
    const QString container = CloudHistoryPreflight::containerIdentifier();
    EXPECT_EQ(container, QStringLiteral("iCloud.org.wrenmantle.Wrenmantle"));
    const QString servicesKey = QStringLiteral("com.apple.developer.icloud-services");
    const QString containersKey =
        QStringLiteral("com.apple.developer.icloud-container-identifiers");
    struct Case {
        QJsonValue services;
        QJsonValue containers;
        bool passes;
    };
    // It passes only when both keys hold arrays of texts, the services list contains exactly
    // "CloudKit" and the containers list contains this container. A plain string, a different
    // case, a non-text element or a missing key each fail.
    const QList<Case> cases{
        {QJsonArray{QStringLiteral("CloudKit")}, QJsonArray{container}, true},
        {QJsonArray{QStringLiteral("CloudKit")}, QJsonArray{QStringLiteral("iCloud.other")}, false},
        {QJsonArray{QStringLiteral("CloudDocuments")}, QJsonArray{container}, false},
        {QJsonArray{QStringLiteral("cloudkit")}, QJsonArray{container}, false},
        {QStringLiteral("CloudKit"), QJsonArray{container}, false},
        {QJsonArray{QStringLiteral("CloudKit")}, container, false},
        {QJsonArray{QStringLiteral("CloudKit"), 3}, QJsonArray{container}, false},
        {QJsonValue::Undefined, QJsonArray{container}, false},
        {QJsonArray{QStringLiteral("CloudKit")}, QJsonValue::Undefined, false},
    };
    for (const Case &c : cases) {
        QJsonObject entitlements;
        if (!c.services.isUndefined())
            entitlements.insert(servicesKey, c.services);
        if (!c.containers.isUndefined())
            entitlements.insert(containersKey, c.containers);
        EXPECT_EQ(CloudHistoryPreflight::isConfigured(entitlements), c.passes)
            << QJsonDocument(entitlements).toJson().constData();
    }
    // The shipped build passes.
    EXPECT_TRUE(CloudHistoryPreflight::isConfigured());
}

} // namespace
