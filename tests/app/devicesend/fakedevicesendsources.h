/*
 * Stands in for the device send sheet's sources in tests: each query returns a public field the
 * test sets, and each action appends a short entry to `calls`. Field changes reach listeners only
 * through announce(), and togglePaused is the one action that changes a field and announces.
 * sendClipboardFiles stays suspended until finishSending() emits sendingFinished.
 */
#pragma once

#include "app/devicesend/devicesendsources.h"

#include <QCoroSignal>
#include <QStringList>

namespace wm::test {

// The models behind the device send sheet, as plain values the test sets (then `announce()`);
// every action is noted in `calls`. sendClipboardFiles() waits until `finishSending()`.
class FakeDeviceSendSources : public DeviceSendSources {
    Q_OBJECT
public:
    bool paired = true;
    QString status = QStringLiteral("准备发送到已配对设备");
    int pendingCount = 0;
    bool isPaused = false;
    std::optional<QString> outboxError;
    QList<ClipboardFileCandidate> files;
    bool queueIsBusy = false;
    QString queueText;
    std::optional<QString> queueFailure;
    QList<Job> jobList;
    Transfer vaultTransfer;
    Transfer linkTransfer;
    // Entries are bare names or a prefix with a colon, such as "section:" plus the section or
    // "remove:" plus the job id without braces.
    QStringList calls;

    bool isPaired() const override { return paired; }
    QString sendStatus() const override { return status; }
    int sendPendingCount() const override { return pendingCount; }
    bool paused() const override { return isPaused; }
    std::optional<QString> sendError() const override { return outboxError; }
    QList<ClipboardFileCandidate> pendingFiles() const override { return files; }
    bool queueBusy() const override { return queueIsBusy; }
    QString queueStatus() const override { return queueText; }
    std::optional<QString> queueError() const override { return queueFailure; }
    QList<Job> jobs() const override { return jobList; }
    Transfer vault() const override { return vaultTransfer; }
    Transfer links() const override { return linkTransfer; }

    void setSection(const QString &section) override
    {
        calls << QStringLiteral("section:") + section;
    }
    QCoro::Task<> sendClipboardFiles() override
    {
        calls << QStringLiteral("sendClipboardFiles");
        // Only an emission after this point resumes the task; an earlier finishSending() is not
        // remembered, so ":done" is added only by a later one.
        co_await qCoro(this, &FakeDeviceSendSources::sendingFinished);
        calls << QStringLiteral("sendClipboardFiles:done");
    }
    void resumeDeviceSending() override { calls << QStringLiteral("resumeDeviceSending"); }
    void togglePaused() override
    {
        calls << QStringLiteral("togglePaused");
        isPaused = !isPaused;
        announce();
    }
    void removeJob(const QUuid &id) override
    {
        calls << QStringLiteral("remove:") + id.toString(QUuid::WithoutBraces);
    }

    void announce() { Q_EMIT changed(); }
    void finishSending() { Q_EMIT sendingFinished(); }

    // Files named "file-1"… (a folder where `folders` says so).
    static QList<ClipboardFileCandidate> named(int count, QList<int> folders = {})
    {
        QList<ClipboardFileCandidate> list;
        for (int i = 1; i <= count; ++i) {
            const QString name = QStringLiteral("file-%1").arg(i);
            // Each entry has the URL /tmp/file-N, the name file-N, a size of 10, and the folder
            // flag set when N is in `folders`.
            list.append({QUrl::fromLocalFile(QStringLiteral("/tmp/") + name), name, 10,
                         folders.contains(i)});
        }
        return list;
    }

Q_SIGNALS:
    void sendingFinished();
};

} // namespace wm::test
