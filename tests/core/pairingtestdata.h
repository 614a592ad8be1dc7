/*
 * Shared gtest helpers for the core tests: a fixed pairing and clipboard payload to feed the code
 * under test, a field-by-field comparison of two pairings, and checks that a piece of work throws
 * an AppError of a given kind and message. The AppError checks compare messages as the Chinese
 * source sentences, so tests that use them should run under ChineseSentences, which pins the
 * preferred language for each test and clears it afterwards.
 */
#pragma once

#include "core/apperror.h"
#include "core/clipboardpayload.h"
#include "core/localizedtext.h"
#include "core/pairingconfiguration.h"

#include <gtest/gtest.h>

#include <functional>

namespace wm::test {

// A fixed, valid pairing with a relay.
inline PairingConfiguration samplePairing()
{
    // Every field is fixed, so expectSameFields can compare a round-tripped copy with a fresh
    // samplePairing().
    PairingConfiguration configuration;
    configuration.channelID = QStringLiteral("6f1c2a4e-8b3d-4c5f-9a7e-1d2b3c4d5e6f");
    configuration.relayURL = QUrl(QStringLiteral("https://relay.example.com"));
    configuration.relayToken = QString(43, u'T');
    configuration.encryptionKey = QByteArray(32, '\x11');
    configuration.receiverName = QStringLiteral("工作室的 Mac");
    // serviceName is set equal to channelID.
    configuration.serviceName = configuration.channelID;
    return configuration;
}

// Same id, creation time and device on every call; only the single text item's bytes change with
// the argument.
inline ClipboardPayload samplePayload(const QByteArray &text = QByteArrayLiteral("你好, phone"))
{
    ClipboardPayload payload;
    payload.id = QUuid(QStringLiteral("0b5e7f3a-2c1d-4e8f-9a6b-7c8d9e0f1a2b"));
    payload.createdAt = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);
    payload.sourceDevice = QStringLiteral("iPhone");
    payload.items = {{ClipboardKind::Text, QStringLiteral("Text"),
                      QStringLiteral("public.utf8-plain-text"), text}};
    return payload;
}

inline void expectSameFields(const PairingConfiguration &a, const PairingConfiguration &b)
{
    EXPECT_EQ(a.channelID, b.channelID);
    EXPECT_EQ(a.relayURL, b.relayURL);
    EXPECT_EQ(a.relayToken, b.relayToken);
    EXPECT_EQ(a.encryptionKey, b.encryptionKey);
    EXPECT_EQ(a.receiverName, b.receiverName);
    EXPECT_EQ(a.serviceName, b.serviceName);
}

// Runs `work`, which must throw AppError of the kind with the message (compared as the
// Chinese source sentence: the fixtures below pin the language to zh-Hans).
inline void expectAppError(const std::function<void()> &work, AppError::Kind kind,
                            const QString &message)
{
    // If work throws anything other than AppError, it is not caught here and leaves this function.
    try {
        work();
        // Reached only when work returns normally.
        ADD_FAILURE() << "no error, expected " << message.toStdString();
    } catch (const AppError &error) {
        EXPECT_EQ(error.kind(), kind);
        EXPECT_EQ(error.message(), message);
    }
}

inline void expectInvalid(const std::function<void()> &work, const char *sentence)
{
    expectAppError(work, AppError::Kind::Invalid, QString::fromUtf8(sentence));
}

// Sentences come out exactly as written in the source.
class ChineseSentences : public ::testing::Test {
protected:
    void SetUp() override { L10n::setPreferredLanguagesOverride(QStringList{"zh-Hans"}); }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }
};

} // namespace wm::test
