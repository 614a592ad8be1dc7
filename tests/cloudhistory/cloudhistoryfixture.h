/*
 * Shared helpers for cloud history sync tests: a fixed reference time, builders for text payloads
 * and for ids that sort by name, and CloudHistoryFixture. The fixture runs a CloudHistorySync
 * against an InMemoryCloudDatabase, with its state file at CloudHistory/state.json and an assets
 * folder inside one temporary directory. makeSync hands the sync lambdas that read fixture fields
 * at call time, so a test can change temporaryDirectory or configured after building the sync.
 * pass runs one sync and waits up to 60 seconds for its result, while putLive and putRecord seed
 * the store as another computer would. The constructor forces the preferred language to zh-CN, so
 * error texts resolve the same way on every machine, and the destructor clears the override.
 */
#pragma once

#include "cloudhistory/cloudhistorysync.h"
#include "core/clipboardpayload.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "core/typeidentifiers.h"
#include "support/inmemoryclouddatabase.h"
#include "support/testhelpers.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace wm::test {

inline QDateTime referenceTime()
{
    return QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
}

inline ClipboardPayload textPayload(const QUuid &id, const QDateTime &createdAt,
                                    const QByteArray &text = "hello")
{
    ClipboardPayload payload;
    payload.id = id;
    payload.createdAt = createdAt;
    payload.sourceDevice = QStringLiteral("Desk");
    payload.items = {
        ClipboardItem{ClipboardKind::Text, QStringLiteral("text"), uti::utf8PlainText, text}};
    return payload;
}

// A UUID whose text starts with the given hex digits, so tests can order ids by name.
inline QUuid idWithPrefix(const QString &prefix)
{
    QString text = QStringLiteral("00000000-0000-4000-8000-000000000000");
    // The leading characters are overwritten. For example, the prefix "ab" gives
    // ab000000-0000-4000-8000-000000000000, which keeps the version and variant digits of a valid
    // UUID.
    text.replace(0, prefix.size(), prefix);
    return *json::uuidFromText(text);
}

// A sync over an in-memory store, its state file and asset folder in a temporary folder.
class CloudHistoryFixture : public ::testing::Test {
protected:
    CloudHistoryFixture()
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
        QDir(dir->path()).mkpath(QStringLiteral("assets"));
    }
    ~CloudHistoryFixture() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    QString statePath() const { return dir->filePath(QStringLiteral("CloudHistory/state.json")); }
    QString assetFolder() const { return dir->filePath(QStringLiteral("assets")); }
    QStringList assetFiles() const { return QDir(assetFolder()).entryList(QDir::Files); }

    void writeState(const QByteArray &bytes) const
    {
        // The CloudHistory folder is created first, because opening the file for writing does not
        // create missing folders.
        QDir(dir->path()).mkpath(QStringLiteral("CloudHistory"));
        QFile file(statePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QJsonObject readState() const
    {
        QFile file(statePath());
        // A missing or unreadable state file reads as an empty object, as does content that is not
        // a JSON object.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    std::unique_ptr<CloudHistorySync> makeSync()
    {
        CloudHistorySync::Options options;
        options.stateURL = statePath();
        options.temporaryDirectory = [this] { return temporaryDirectory; };
        options.preflight = [this] { return configured; };
        // The clock is pinned to referenceTime, so any times the sync records are predictable.
        options.clock = [] { return referenceTime(); };
        return std::make_unique<CloudHistorySync>(database, options);
    }
    // A sync switched on, its ledger already bound to the store's account.
    std::unique_ptr<CloudHistorySync> makeEnabledSync()
    {
        // The ledger is written bound to the store's own account and holds no owners, accounts or
        // pending deletions.
        writeState(QByteArrayLiteral("{\"enabled\":true,\"accountID\":\"") +
                   database->account().toUtf8() +
                   "\",\"owners\":[],\"accounts\":{},\"unboundDeletions\":[]}");
        return makeSync();
    }

    CloudHistorySyncResult pass(CloudHistorySync &sync, const QList<ClipboardPayload> &payloads,
                                std::optional<QSet<QUuid>> historyIDs = std::nullopt,
                                const QSet<QUuid> &evictedIDs = {})
    {
        return waitForResult(sync.sync(payloads, std::move(historyIDs), evictedIDs), 60'000);
    }

    // A live record in the store, as another computer would have saved it.
    CloudRecord putLive(const ClipboardPayload &payload)
    {
        const QByteArray bytes = payload.toJsonBytes();
        // The record is named by the payload's UUID text, byteCount is the size of the encoded
        // payload, and the asset is those same bytes.
        return putRecord(json::uuidText(payload.id), payload.createdAt, bytes.size(), bytes);
    }
    CloudRecord putRecord(const QString &name, const std::optional<CloudValue> &createdAt,
                          const std::optional<CloudValue> &byteCount,
                          const std::optional<QByteArray> &asset, bool deleted = false,
                          const QString &type = QStringLiteral("ClipboardHistory"))
    {
        CloudRecord record;
        record.recordType = type;
        record.recordID = {QStringLiteral("WrenmantleHistory"), name};
        // createdAt and byteCount are left out when absent, so tests can build records that lack
        // required fields.
        if (createdAt)
            record.fields.insert(QStringLiteral("createdAt"), *createdAt);
        if (byteCount)
            record.fields.insert(QStringLiteral("byteCount"), *byteCount);
        // The deleted flag is always stored, as an integer 0 or 1 rather than a boolean.
        record.fields.insert(QStringLiteral("deleted"), qint64(deleted ? 1 : 0));
        return database->put(record, asset);
    }

    // dir is declared before temporaryDirectory, so it is already initialised when
    // temporaryDirectory is built from it and when the constructor body runs.
    std::unique_ptr<QTemporaryDir> dir = makeTempDir();
    std::shared_ptr<InMemoryCloudDatabase> database = std::make_shared<InMemoryCloudDatabase>();
    QString temporaryDirectory = dir->filePath(QStringLiteral("assets"));
    bool configured = true;
};

} // namespace wm::test
