/*
 * Tests the phone's background uploader against a fake relay that records each request and can be
 * scripted to answer with an error status. A single upload keeps the sealed packet as a file in
 * the pairing's outbox folder, sends it as a PUT under the clip's id and removes the file only
 * when the relay accepts it. An outbox pass sends only files named after a valid id whose packet
 * was sealed for this pairing, and it stops at the first failed upload, leaving the rest for a
 * later pass. A separate test checks which background session identifiers keep their completion
 * handler until the shared session reports that it has finished its events.
 */
#include "core/appidentity.h"
#include "core/cryptoenvelope.h"
#include "phone/backgroundrelayuploader.h"
#include "phone/encryptedoutbox.h"
#include "phonetesthelpers.h"
#include "platform/httpclient.h"
#include "support/fakerelay.h"
#include "support/testhelpers.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

class UploaderTest : public ::testing::Test {
protected:
    // Points a new pairing at the fake relay and registers its channel and token there, so the
    // relay accepts this pairing's uploads.
    UploaderTest()
    {
        L10n::setPreferredLanguagesOverride(QStringList{"zh-CN"});
        pairing = PairingConfiguration::makeNew("Desk", relay.rootUrl());
        relay.addChannel(pairing.channelID, pairing.relayToken);
    }
    ~UploaderTest() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    QString outbox() const { return EncryptedOutbox::directoryURL(pairing, base->path()); }
    QStringList outboxFiles() const { return QDir(outbox()).entryList(QDir::Files); }
    // Turns one upload into "ok" or the AppError message, so each case is a single string
    // comparison; other exceptions pass through.
    QString uploadOutcome(const ClipboardPayload &clip, const QByteArray &packet)
    {
        try {
            waitForResult(uploader.upload(packet, clip.id, pairing));
            return QStringLiteral("ok");
        } catch (const AppError &error) {
            return error.message();
        }
    }

    FakeRelay relay;
    // The HTTP client trusts the fake relay's certificate.
    HttpClient http{HttpClient::Settings{{relay.certificate()}, {}}};
    std::unique_ptr<QTemporaryDir> base = makeTempDir();
    BackgroundRelayUploader uploader{QString(), http, base->path()};
    PairingConfiguration pairing;
};

} // namespace

TEST_F(UploaderTest, AnAcceptedUploadLeavesNoFileAndARefusedOneKeepsIt)
{
    const ClipboardPayload accepted = textClip("accepted");
    const QByteArray packet = CryptoEnvelope::seal(accepted, pairing);
    EXPECT_EQ(uploadOutcome(accepted, packet), "ok");
    EXPECT_TRUE(outboxFiles().isEmpty());
    ASSERT_EQ(relay.requests().size(), 1);
    const RecordedRequest &put = relay.requests().first();
    EXPECT_EQ(put.method, "PUT");
    // The clip id is sent in lowercase in the path.
    EXPECT_EQ(put.path(), "/v1/channels/" + pairing.channelID + "/clips/" +
                              json::uuidText(accepted.id).toLower());
    EXPECT_EQ(put.body, packet); // read back from the outbox file
    EXPECT_EQ(relay.records(pairing.channelID).size(), 1);

    const ClipboardPayload refused = textClip("refused");
    // Scripts the relay's next answer as a bare 403.
    relay.server().script(ScriptedAnswer::bare(403));
    EXPECT_EQ(uploadOutcome(refused, CryptoEnvelope::seal(refused, pairing)),
              "服务配对失效，请重新配对。");
    // The refused packet stays in the outbox under its id with the .encrypted suffix.
    EXPECT_EQ(outboxFiles(), QStringList{json::uuidText(refused.id) + ".encrypted"});
    // No upload is left counted as running after the failure.
    EXPECT_EQ(uploader.runningUploads(), 0);
}

TEST_F(UploaderTest, OutboxPassUploadsOnlyThisPairingsPacketsUnderTheirOwnIds)
{
    const PairingConfiguration otherPairing =
        PairingConfiguration::makeNew("Desk", relay.rootUrl());
    const ClipboardPayload valid = textClip("valid");
    const ClipboardPayload foreign = textClip("other pairing");
    const ClipboardPayload misnamed = textClip("wrong name");
    ASSERT_TRUE(QDir().mkpath(outbox()));
    const auto put = [&](const QString &name, const QByteArray &bytes) {
        QFile file(QDir(outbox()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // Of the five files, only this one has a valid id name, the .encrypted suffix and a packet
    // sealed for this pairing.
    put(json::uuidText(valid.id) + ".encrypted", CryptoEnvelope::seal(valid, pairing));
    put(json::uuidText(foreign.id) + ".encrypted", CryptoEnvelope::seal(foreign, otherPairing));
    put(json::uuidText(QUuid::createUuid()) + ".encrypted",
        CryptoEnvelope::seal(misnamed, pairing));
    put("notes.encrypted", "not a packet");
    put(json::uuidText(QUuid::createUuid()) + ".json", CryptoEnvelope::seal(valid, pairing));

    waitForResult(uploader.uploadOutbox(pairing));

    ASSERT_EQ(relay.requests().size(), 1);
    EXPECT_TRUE(relay.requests().first().path().endsWith(json::uuidText(valid.id).toLower()));
    EXPECT_EQ(outboxFiles().size(), 4); // everything else stays as it was
}

TEST_F(UploaderTest, TheFirstFailedUploadEndsTheOutboxPass)
{
    // Three packets queued, and the relay's first answer scripted as a 500.
    for (int i = 0; i < 3; ++i)
        EncryptedOutbox::enqueue(textClip(QString::number(i)), pairing, base->path());
    relay.server().script(ScriptedAnswer::bare(500));
    waitForResult(uploader.uploadOutbox(pairing));
    EXPECT_EQ(relay.requests().size(), 1);
    EXPECT_EQ(outboxFiles().size(), 3);

    // With no scripted error left, the second pass sends all three and empties the folder.
    waitForResult(uploader.uploadOutbox(pairing));
    EXPECT_TRUE(outboxFiles().isEmpty());
}

TEST(UploaderEvents, CompletionHandlersAreKeptOnlyForOurUploadSessions)
{
    int foreignCalls = 0;
    // An identifier that is not the app's gets its handler called at once.
    BackgroundRelayUploader::handleEvents("com.example.upload.app", [&] { ++foreignCalls; });
    EXPECT_EQ(foreignCalls, 1); // not ours: handed back at once

    int appCalls = 0;
    BackgroundRelayUploader::handleEvents(QString(AppIdentifierPrefix) + ".upload.app",
                                          [&] { ++appCalls; });
    QCoreApplication::processEvents();
    EXPECT_EQ(appCalls, 0); // kept until the shared session has finished its events
    BackgroundRelayUploader::shared().sessionDidFinishEvents();
    EXPECT_TRUE(spinUntil([&] { return appCalls == 1; }));
    // A second finish finds nothing left, so the handler is not called again.
    BackgroundRelayUploader::shared().sessionDidFinishEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(appCalls, 1); // taken once
}
