// The sharing identity, its Secret Service items (in memory, with scripted failures) and the
// recovery vault.
#include "core/base64.h"
#include "core/jsoncoding.h"
#include "core/jsonfast.h"
#include "core/secretstore.h"
#include "sharing/accountrecovery.h"
#include "sharing/sharingcrypto.h"
#include "sharing/sharingidentitystore.h"
#include "support/errorof.h"
#include "support/fakesecretstore.h"
#include "transport/transporttesthelpers.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

// The registration runs during static initialisation, so Google Test installs the environment
// before any test starts. The pointer is never read, which is why it is marked maybe_unused.
[[maybe_unused]] ::testing::Environment *const identityChineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

// This is the exact text fromJson and load raise for an item that parses as JSON but whose fields
// do not fit together, such as a replaced public key or an id that is not a UUID.
const QString incomplete = QStringLiteral("保存的分享身份不完整。");

// Each call generates a new identity, so two calls never share an id, keys or token. The flag is
// set by hand because generate always returns an unregistered identity.
SharingIdentity registered()
{
    SharingIdentity identity =
        SharingIdentity::generate(QStringLiteral("ann"), QStringLiteral("Ann"));
    identity.registered = true;
    return identity;
}

} // namespace

// This pins the generated formats. The id is lowercase hyphenated UUID text. The public key is 32
// bytes in padded Base64: 32 bytes make 10 full groups of three plus a 2-byte tail, so the text is
// 44 characters ending in one '='. The token is 43 unpadded URL-safe characters, which is also the
// encoding of 32 bytes.
TEST(SharingIdentity, GeneratedShape)
{
    const SharingIdentity identity = SharingIdentity::generate("u", "D");
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(identity.user.id)
                    .hasMatch());
    EXPECT_EQ(identity.user.publicKey.size(), 44);
    EXPECT_TRUE(identity.user.publicKey.endsWith(u'='));
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{43}$").match(identity.token).hasMatch());
    EXPECT_EQ(identity.privateKey.size(), 32);
    EXPECT_FALSE(identity.registered);
    EXPECT_FALSE(identity.accountRecovery);
    EXPECT_EQ(identity.user.username, QStringLiteral("u"));
    // Two generations with the same names still produce different tokens.
    EXPECT_NE(SharingIdentity::generate("u", "D").token, identity.token);
}

TEST(SharingIdentity, JsonAndItsChecks)
{
    const SharingIdentity identity = SharingIdentity::generate("u", "D");
    QJsonObject o = identity.toJson();
    // toJson leaves out an absent recovery state instead of writing null.
    EXPECT_FALSE(o.contains("accountRecovery"));
    EXPECT_EQ(SharingIdentity::fromJson(o), identity);
    // A missing or null "registered" reads as false rather than failing.
    o.remove("registered");
    EXPECT_FALSE(SharingIdentity::fromJson(o).registered);
    o["registered"] = QJsonValue::Null;
    EXPECT_FALSE(SharingIdentity::fromJson(o).registered);

    QJsonObject user = o["user"].toObject();
    // Uppercase UUID text is accepted and kept as given; fromJson does not lowercase it.
    user["id"] = user["id"].toString().toUpper();
    o["user"] = user;
    EXPECT_EQ(SharingIdentity::fromJson(o).user.id, user["id"].toString());

    // Each breakage keeps the JSON well formed and fully typed but makes the identity
    // inconsistent. The first is a public key of the right length that is not the generated one.
    // The second is an id that is not a UUID. Both must produce the incomplete message.
    const std::function<void(QJsonObject &)> breakages[] = {
        [](QJsonObject &i) {
            QJsonObject u = i["user"].toObject();
            u["publicKey"] = base64::encode(QByteArray(32, 'x'));
            i["user"] = u;
        },
        [](QJsonObject &i) {
            QJsonObject u = i["user"].toObject();
            u["id"] = "not-a-uuid";
            i["user"] = u;
        },
    };
    for (const auto &breakage : breakages) {
        QJsonObject broken = identity.toJson();
        breakage(broken);
        EXPECT_EQ(errorOf([&] { SharingIdentity::fromJson(broken); }), incomplete);
    }
    // A private key one byte short is a different fault: it surfaces as "CryptoError" rather than
    // the incomplete message.
    QJsonObject shortKey = identity.toJson();
    shortKey["privateKey"] = base64::encode(QByteArray(31, 'k'));
    EXPECT_EQ(errorOf([&] { SharingIdentity::fromJson(shortKey); }), QStringLiteral("CryptoError"));
    // A missing field fails earlier, at decoding, with "DecodingError".
    QJsonObject noToken = identity.toJson();
    noToken.remove("token");
    EXPECT_EQ(errorOf([&] { SharingIdentity::fromJson(noToken); }),
              QStringLiteral("DecodingError"));
}

// The same field fault must produce the same message whether the object is read directly or first
// encoded to bytes and read through fromJsonBytes.
TEST(SharingIdentity, FieldFaultsAreNamedAlikeFromTheObjectAndTheBytes)
{
    const SharingIdentity identity = SharingIdentity::generate("u", "D");
    const QJsonObject recovery =
        AccountRecoveryState{"p", "uid", "code", "vault", "r", {}}.toJson();
    struct Case {
        const char *key;
        QJsonValue value;  // undefined: the key is left out
        const char *error; // nullptr: the identity reads
    };
    // These cases cover a missing key, wrong JSON types, bad Base64, and a nested recovery object
    // that lacks "projectID". The last two show that a null recovery state and a complete one are
    // both accepted.
    const Case cases[] = {
        {"token", QJsonValue(QJsonValue::Undefined), "\"token\": missing"},
        {"user", QJsonValue("u"), "\"user\": expected an object, found a string"},
        {"privateKey", QJsonValue("%%"), "\"privateKey\": not Base64"},
        {"registered", QJsonValue("yes"), "\"registered\": expected a boolean, found a string"},
        {"accountRecovery", QJsonValue(3), "\"accountRecovery\": not an object"},
        {"accountRecovery", QJsonValue(QJsonObject{}), "\"projectID\": missing"},
        {"accountRecovery", QJsonValue(QJsonValue::Null), nullptr},
        {"accountRecovery", QJsonValue(recovery), nullptr},
    };
    for (const Case &c : cases) {
        // The trace wraps the value in {"v": ...} so the JSON encoder can print any value type,
        // including strings and numbers.
        SCOPED_TRACE(c.key + (" " + json::encode(QJsonObject{{"v", c.value}}).toStdString()));
        QJsonObject object = identity.toJson();
        if (c.value.isUndefined())
            object.remove(QLatin1String(c.key));
        else
            object.insert(QLatin1String(c.key), c.value);
        // Both readers run on the same mutated object, so their results can be compared case by
        // case.
        for (const auto &read : std::initializer_list<std::function<SharingIdentity()>>{
                 [&] { return SharingIdentity::fromJson(object); },
                 [&] { return SharingIdentity::fromJsonBytes(json::encode(object)); }}) {
            try {
                const SharingIdentity value = read();
                if (c.error)
                    ADD_FAILURE() << "read, expected: " << c.error;
                // A recovery state is present exactly when the case supplied an object. For the
                // missing and null cases the read must yield none.
                EXPECT_EQ(value.accountRecovery.has_value(), c.value.isObject());
                if (value.accountRecovery) {
                    EXPECT_EQ(value.accountRecovery->toJson(), recovery);
                }
            } catch (const json::DecodingError &error) {
                // Only DecodingError is caught. For a case with a nullptr error, any throw fails
                // this comparison, and any other exception type escapes the test.
                EXPECT_STREQ(error.what(), c.error);
            }
        }
    }
}

TEST(SharingIdentityStore, ItemsAndAbsence)
{
    FakeSecretStore secrets;
    const SharingIdentityStore store(secrets);
    // Every item lives under the one sharing service name and is told apart only by its account
    // string.
    const auto key = [](const char *account) {
        return FakeSecretStore::Key{QStringLiteral("org.wrenmantle.Wrenmantle.sharing"),
                                    QString::fromUtf8(account)};
    };
    // On an empty store, each load reports absence and each removal is a quiet no-op, including
    // clearing a pending deletion that was never saved.
    EXPECT_FALSE(store.load());
    EXPECT_FALSE(store.loadArchived(QStringLiteral("x")));
    EXPECT_FALSE(store.loadPendingDeletion());
    EXPECT_NO_THROW(store.remove());
    EXPECT_NO_THROW(store.removeArchived(QStringLiteral("x")));
    EXPECT_NO_THROW(store.savePendingDeletion(std::nullopt));

    const SharingIdentity first = registered();
    SharingIdentity second = first;
    second.user.displayName = QStringLiteral("Second");
    store.save(first);
    store.save(second);
    // The second save replaces the single "identity" item rather than adding a second one.
    EXPECT_EQ(secrets.items.size(), 1);
    EXPECT_EQ(secrets.items.value(key("identity")), second.toJsonBytes());
    EXPECT_EQ(*store.load(), second);

    store.archive(first);
    // An archived identity is stored under the account "archive:" followed by its user id.
    EXPECT_TRUE(secrets.items.contains(key(("archive:" + first.user.id).toUtf8())));
    EXPECT_EQ(*store.loadArchived(first.user.id), first);
    // An archive item that holds another identity.
    secrets.items[key("archive:someone")] = second.toJsonBytes();
    // loadArchived checks that the stored identity belongs to the requested id. Here "someone"
    // holds second's identity, so the read is refused rather than returned.
    EXPECT_EQ(errorOf([&] { store.loadArchived(QStringLiteral("someone")); }),
              QStringLiteral("本机账户归档校验失败。"));
    store.removeArchived(first.user.id);
    EXPECT_FALSE(store.loadArchived(first.user.id));

    const AccountDeletionIntent intent{"a@b.c", "proj", "uid", "tok", true, first.user.id};
    store.savePendingDeletion(intent);
    EXPECT_EQ(*store.loadPendingDeletion(), intent);
    // Saving nullopt deletes the pending-deletion item instead of writing an empty one.
    store.savePendingDeletion(std::nullopt);
    EXPECT_FALSE(secrets.items.contains(key("pending-account-deletion")));
}

// Every failure status must surface as the operation's own message. None may read as "nothing
// stored", and a failed read must leave the items untouched.
TEST(SharingIdentityStore, FailuresNeverReadAsAbsentAndBrokenItemsStay)
{
    FakeSecretStore secrets;
    const SharingIdentityStore store(secrets);
    const SharingIdentity identity = registered();
    const AccountDeletionIntent intent{"a@b.c", "proj", "uid", "tok", false, std::nullopt};
    store.save(identity);
    store.archive(identity);
    store.savePendingDeletion(intent);

    // Each entry pairs a store call with the exact message expected when that kind of store call
    // fails. savePendingDeletion(nullopt) appears under removals because it deletes the item, yet
    // it reports the same message as saving.
    const struct {
        std::function<void()> work;
        const char *message;
    } reads[] =
        {
            {[&] { store.load(); }, "无法读取分享身份。"},
            {[&] { store.loadArchived(identity.user.id); }, "无法读取此设备保留的账户。"},
            {[&] { store.loadPendingDeletion(); }, "无法读取待完成的账户删除请求。"},
        },
      writes[] =
          {
              {[&] { store.save(identity); }, "无法保存分享身份。"},
              {[&] { store.archive(identity); }, "无法安全保留当前账户，已取消退出。"},
              {[&] { store.savePendingDeletion(intent); },
               "无法安全保存账户删除进度，请稍后重试。"},
          },
      removals[] = {
          {[&] { store.remove(); }, "账户已在云端删除，但本机凭证未能移除，请重试。"},
          {[&] { store.removeArchived(identity.user.id); },
           "云端账户已删除，但本机归档凭证未能移除，请重试。"},
          {[&] { store.savePendingDeletion(std::nullopt); },
           "无法安全保存账户删除进度，请稍后重试。"},
      };
    // This snapshot is compared again after all the failures, to prove that none of them wrote or
    // deleted anything.
    const auto items = secrets.items;
    // Only one of read, save and remove is failed at a time, and its status is reset before the
    // next. This way each table sees only its own kind of failure.
    for (const int status : {secretstatus::locked, secretstatus::notAvailable,
                             secretstatus::userCanceled, secretstatus::internal}) {
        secrets.readStatus = status;
        for (const auto &c : reads)
            EXPECT_EQ(errorOf(c.work), QString::fromUtf8(c.message)) << status;
        secrets.readStatus.reset();
        secrets.saveStatus = status;
        for (const auto &c : writes)
            EXPECT_EQ(errorOf(c.work), QString::fromUtf8(c.message)) << status;
        secrets.saveStatus.reset();
        secrets.removeStatus = status;
        for (const auto &c : removals)
            EXPECT_EQ(errorOf(c.work), QString::fromUtf8(c.message)) << status;
        secrets.removeStatus.reset();
    }
    // A read that reports success but returns no data is still a read failure, not an absent item.
    secrets.readSucceedsWithoutData = true;
    for (const auto &c : reads)
        EXPECT_EQ(errorOf(c.work), QString::fromUtf8(c.message));
    secrets.readSucceedsWithoutData = false;
    EXPECT_EQ(secrets.items, items);

    // A broken identity item is reported, never repaired or replaced by reading.
    QJsonObject broken = identity.toJson();
    // The broken item is built the same way as the first breakage in JsonAndItsChecks.
    QJsonObject user = broken["user"].toObject();
    user["publicKey"] = base64::encode(QByteArray(32, 'x'));
    broken["user"] = user;
    const FakeSecretStore::Key identityKey{SharingIdentityStore::service(), "identity"};
    secrets.items[identityKey] = json::encode(broken);
    // saveCount is recorded so the test can show that a failed load triggers no rewrite.
    const int saves = secrets.saveCount;
    EXPECT_EQ(errorOf([&] { store.load(); }), incomplete);
    EXPECT_EQ(secrets.items.value(identityKey), json::encode(broken));
    EXPECT_EQ(secrets.saveCount, saves);
}

// Read size limits differ by item. An archive may be 65,536 bytes and a pending deletion 32,768
// bytes; one byte more fails with the read message. The current identity is read even at 200,000
// bytes.
TEST(SharingIdentityStore, ReadCaps)
{
    FakeSecretStore secrets;
    const SharingIdentityStore store(secrets);
    const SharingIdentity identity = registered();
    // White space inside the object pads the item to an exact size.
    const auto padded = [](QByteArray json, qsizetype size) {
        // The spaces are inserted right after the opening brace. For example, a 600-byte item
        // padded to 65,536 gets 64,936 spaces and stays valid JSON.
        return json.insert(1, QByteArray(size - json.size(), ' '));
    };
    const QString archive = SharingIdentityStore::archiveAccount(identity.user.id);
    const QString service = SharingIdentityStore::service();
    secrets.items[{service, archive}] = padded(identity.toJsonBytes(), 65'536);
    EXPECT_EQ(*store.loadArchived(identity.user.id), identity);
    secrets.items[{service, archive}] = padded(identity.toJsonBytes(), 65'537);
    EXPECT_EQ(errorOf([&] { store.loadArchived(identity.user.id); }),
              QStringLiteral("无法读取此设备保留的账户。"));

    const QByteArray intent =
        json::encode(AccountDeletionIntent{"a@b.c", "p", "u", "t", true, {}}.toJson());
    secrets.items[{service, "pending-account-deletion"}] = padded(intent, 32'768);
    EXPECT_TRUE(store.loadPendingDeletion());
    secrets.items[{service, "pending-account-deletion"}] = padded(intent, 32'769);
    EXPECT_EQ(errorOf([&] { store.loadPendingDeletion(); }),
              QStringLiteral("无法读取待完成的账户删除请求。"));

    // The current identity has no cap.
    secrets.items[{service, "identity"}] = padded(identity.toJsonBytes(), 200'000);
    EXPECT_EQ(*store.load(), identity);
}

namespace {

// This builds a recovery reply carrying the given identity id and the sealed vault, with fixed
// values for the remaining fields.
AccountRecoveryResponse replyFor(const AccountRecoveryState &state, const QString &identityID)
{
    return {
        identityID, state.encryptedVault, QStringLiteral("a@b.c"), {QStringLiteral("password")}};
}

// The envelope of a vault text, changed by `change`, as a vault text again.
QString withEnvelope(const QString &vault, const std::function<void(QJsonObject &)> &change)
{
    // Dereferencing decodeStrict's result assumes the vault text is valid Base64, which holds for
    // the sealed vaults passed in here.
    QJsonObject envelope = json::decodeObject(*base64::decodeStrict(vault));
    change(envelope);
    return base64::encode(json::encode(envelope));
}

} // namespace

TEST(AccountRecovery, CodesAreCanonical)
{
    // A 43-character URL-safe code carries 258 bits, but only 256 are key material. So the last
    // character's two low bits must be zero. 'A' is 0 and 'E' is 4, both canonical; 'B' is 1 and
    // is refused.
    const QString code = QString(42, u'A') + u'E';
    // The parsed code is the 32-byte key.
    EXPECT_EQ(AccountRecovery::parseCode(code).size(), 32);
    const QString refused = QStringLiteral("请输入完整的账户恢复码。");
    // This list refuses, in order: a code one character short, one too long, a non-canonical last
    // character, padding, the '+' character from standard Base64, and surrounding white space.
    // parseCode itself does not trim.
    const QStringList bad = {QString(42, u'A'),
                             QString(44, u'A'),
                             QString(42, u'A') + u'B',
                             QString(42, u'A') + u'=',
                             QString(41, u'A') + "+E",
                             QStringLiteral(" ") + code,
                             code + u'\n'};
    for (const QString &text : bad)
        EXPECT_EQ(errorOf([&] { AccountRecovery::parseCode(text); }), refused)
            << text.toStdString();
    // These are the 16 characters whose value is a multiple of 4, and each must parse without an
    // error.
    for (const QChar last : QStringLiteral("AEIMQUYcgkosw048"))
        EXPECT_EQ(errorOf([&] { AccountRecovery::parseCode(QString(42, u'A') + last); }),
                  QString());
}

TEST(AccountRecovery, SealAndOpen)
{
    SharingIdentity identity = registered();
    // The existing recovery state, with its refresh token, must not carry over into the new seal.
    identity.accountRecovery = AccountRecoveryState{"old", "old", "c", "v", "refresh", {}};
    const AccountRecoveryState state = AccountRecovery::seal(identity, "proj-1", "uid-1");
    EXPECT_EQ(state.projectID, QStringLiteral("proj-1"));
    EXPECT_EQ(state.providerUID, QStringLiteral("uid-1"));
    EXPECT_EQ(state.recoveryCode.size(), 43);
    EXPECT_TRUE(QStringLiteral("AEIMQUYcgkosw048").contains(state.recoveryCode.back()));
    EXPECT_FALSE(state.refreshToken);
    EXPECT_FALSE(state.pendingDeletionToken);

    // The vault: envelope keys in order, and a plaintext without "accountRecovery".
    const QByteArray envelope = *base64::decodeStrict(state.encryptedVault);
    // The envelope is compared as raw bytes, so the key order (version, identityID, ciphertext) is
    // part of the format.
    EXPECT_TRUE(envelope.startsWith(QByteArray(
        "{\"version\":1,\"identityID\":\"" + identity.user.id.toUtf8() + "\",\"ciphertext\":\"")));
    // The ciphertext is decrypted by hand with the parsed code and the context built from project,
    // provider and identity id. This shows that the recovery state and its refresh token never
    // enter the vault.
    const QByteArray plaintext = SharingCrypto::open(
        json::fast::GenericFields(json::decodeObject(envelope)).requireBytes("ciphertext"),
                            AccountRecovery::parseCode(state.recoveryCode),
                            AccountRecovery::context("proj-1", "uid-1", identity.user.id));
    EXPECT_FALSE(plaintext.contains("accountRecovery"));
    EXPECT_FALSE(plaintext.contains("refresh"));

    // Typed with white space around it.
    const SharingIdentity opened = AccountRecovery::open(
        replyFor(state, identity.user.id), " " + state.recoveryCode + "\n", "proj-1", "uid-1");
    // Unlike parseCode, open trims the typed code before using it.
    EXPECT_EQ(opened.user, identity.user);
    EXPECT_EQ(opened.token, identity.token);
    EXPECT_EQ(opened.privateKey, identity.privateKey);
    ASSERT_TRUE(opened.accountRecovery);
    // The restored state records the new project and provider, the trimmed code and the vault just
    // opened, with both tokens empty.
    EXPECT_EQ(*opened.accountRecovery,
              (AccountRecoveryState{"proj-1", "uid-1", state.recoveryCode, state.encryptedVault,
                                    std::nullopt, std::nullopt}));
}

TEST(AccountRecovery, FailedOpensSayWhy)
{
    const SharingIdentity identity = registered();
    const QString id = identity.user.id;
    // Two seals of the same identity produce different codes, so an earlier code cannot open a
    // later vault.
    const AccountRecoveryState earlier = AccountRecovery::seal(identity, "proj-1", "uid-1");
    const AccountRecoveryState state = AccountRecovery::seal(identity, "proj-1", "uid-1");
    EXPECT_NE(earlier.recoveryCode, state.recoveryCode);
    SharingIdentity unregistered = identity;
    unregistered.registered = false;
    // A vault sealed from an unregistered identity, or from one with a 31-character token, opens
    // with the same wrong-code message as a bad code. The test does not expose a different error
    // for these.
    const AccountRecoveryState notRegistered =
        AccountRecovery::seal(unregistered, "proj-1", "uid-1");
    SharingIdentity shortToken = identity;
    shortToken.token = QString(31, u't');
    const AccountRecoveryState badToken = AccountRecovery::seal(shortToken, "proj-1", "uid-1");

    const QString wrong = QStringLiteral("恢复码不正确，或账户恢复数据已损坏。");
    const QString invalid = QStringLiteral("账户恢复数据无效。");
    const QString incompleteCode = QStringLiteral("请输入完整的账户恢复码。");
    // The wrong-code message covers decryption and content faults. The incomplete-code message
    // covers a code that fails parseCode. The invalid message covers envelope faults: a version
    // other than 1, a mismatched identity id, a line break inside the Base64, and a payload that
    // is not a JSON envelope.
    const struct {
        AccountRecoveryResponse reply;
        QString code;
        QString project;
        QString provider;
        QString outcome;
    } cases[] = {
        {replyFor(state, id), earlier.recoveryCode, "proj-1", "uid-1", wrong},
        {replyFor(state, id), state.recoveryCode, "proj-2", "uid-1", wrong},
        {replyFor(state, id), state.recoveryCode, "proj-1", "uid-2", wrong},
        {replyFor(notRegistered, id), notRegistered.recoveryCode, "proj-1", "uid-1", wrong},
        {replyFor(badToken, id), badToken.recoveryCode, "proj-1", "uid-1", wrong},
        {replyFor(state, id), state.recoveryCode.left(42), "proj-1", "uid-1", incompleteCode},
        {{id, withEnvelope(state.encryptedVault, [](QJsonObject &e) { e["version"] = 2; }), "", {}},
         state.recoveryCode,
         "proj-1",
         "uid-1",
         invalid},
        {{id,
          withEnvelope(state.encryptedVault,
                       [](QJsonObject &e) { e["identityID"] = QUuid::createUuid().toString(); }),
          "",
          {}},
         state.recoveryCode,
         "proj-1",
         "uid-1",
         invalid},
        {{id, state.encryptedVault.left(40) + "\n" + state.encryptedVault.mid(40), "", {}},
         state.recoveryCode,
         "proj-1",
         "uid-1",
         invalid},
        {{id, base64::encode(QByteArray(16'385, ' ')), "", {}},
         state.recoveryCode,
         "proj-1",
         "uid-1",
         invalid},
        {{id, base64::encode("not json"), "", {}}, state.recoveryCode, "proj-1", "uid-1", invalid},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorOf([&] { AccountRecovery::open(c.reply, c.code, c.project, c.provider); }),
                  c.outcome)
            << c.outcome.toStdString();

    // A reply whose id is not UUID text, even when the envelope agrees with it.
    const QString vaultWithBadId =
        withEnvelope(state.encryptedVault, [](QJsonObject &e) { e["identityID"] = "a/b"; });
    // The reply's id must itself be UUID text. Agreement with the envelope's identityID is not
    // enough.
    EXPECT_EQ(errorOf([&] {
                  AccountRecovery::open({"a/b", vaultWithBadId, "", {}}, state.recoveryCode,
                                        "proj-1", "uid-1");
              }),
              invalid);
}

TEST(AccountRecovery, ContextEscapesSolidusAndKeepsUtf8)
{
    const QString context = AccountRecovery::context("proj", "a/b", "ïd\"1");
    EXPECT_EQ(context.toUtf8(),
              QByteArray("wrenmantle-recover-v1:[\"proj\",\"a\\/b\",\"ïd\\\"1\"]"));
}

TEST(AccountAppleNonce, MakeAndHash)
{
    // The nonce is 43 URL-safe Base64 characters without padding, the length of 32 bytes encoded.
    const QString nonce = AccountAppleNonce::make();
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{43}$").match(nonce).hasMatch());
    // hash returns lowercase hex SHA-256. The expected value is the well-known digest of "abc".
    EXPECT_EQ(AccountAppleNonce::hash("abc"),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}
