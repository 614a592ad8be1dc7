#pragma once

#include "receiver/receiverports.h"

#include <QCoroTimer>
#include <QList>
#include <QSet>
#include <QStringList>
#include <functional>

// Stand-ins for the history sync, the file manager and the sharing account.
namespace wm::test {

// Records every pass it is asked for and answers the scripted results in order (an empty answer
// once the script is used up). With `hold`, a pass waits until the test calls releaseOne().
class FakeCloudHistory : public CloudHistorySyncing {
public:
    struct Call {
        QList<ClipboardPayload> payloads;
        std::optional<QSet<QUuid>> localIDs;
        QSet<QUuid> excludedIDs;
    };

    bool enabled() const override { return on; }
    QString status() const override { return statusText; }
    bool recordDeletion(const QSet<QUuid> &ids) override
    {
        if (!storageReady)
            return false;
        recordedDeletions.append(ids);
        return true;
    }
    QCoro::Task<CloudHistorySyncResult> sync(QList<ClipboardPayload> payloads,
                                             std::optional<QSet<QUuid>> localIDs,
                                             QSet<QUuid> excludedIDs) override
    {
        calls.append({payloads, localIDs, excludedIDs});
        ++running;
        if (hold) {
            const int ticket = calls.size();
            while (released < ticket)
                co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        }
        if (onAnswer)
            onAnswer();
        --running;
        co_return answers.isEmpty() ? CloudHistorySyncResult{} : answers.takeFirst();
    }
    void releaseOne() { ++released; }

    bool on = true;
    bool storageReady = true;
    bool hold = false;
    QString statusText = QStringLiteral("iCloud storage is not ready");
    QList<CloudHistorySyncResult> answers;
    QList<Call> calls;
    QList<QSet<QUuid>> recordedDeletions;
    std::function<void()> onAnswer; // runs just before a pass answers
    int running = 0;

private:
    int released = 0;
};

class FakeFileManager : public FileManagerRevealing {
public:
    void reveal(const QString &path) override { revealed.append(path); }
    QStringList revealed;
};

class FakeIdentityTokens : public IdentityTokenSource {
public:
    QCoro::Task<QString> currentIDToken() override
    {
        ++requests;
        QString answer = token; // the member stays as it is
        co_return answer;
    }
    QString token = QStringLiteral("id-token-of-the-account");
    int requests = 0;
};

} // namespace wm::test
