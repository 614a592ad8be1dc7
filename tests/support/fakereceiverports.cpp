/*
 * Records what the receiver model asks of its neighbours and lets a test answer for them. Each
 * call appends its arguments to a public list on the fake for the test to inspect, and switches
 * the test sets (refusal, holdFiles, takesFiles) change how the next calls answer.
 */
#include "support/fakereceiverports.h"

#include "core/apperror.h"
#include "core/localizedtext.h"

#include <QCoroTimer>

namespace wm::test {

namespace {

// Stopping only raises the flag this handle shares with its Started entry, so a test reads
// started[i].stopped to see whether the model stopped that listener.
class FakeLocalReceiverHandle : public LocalReceiverHandle {
public:
    explicit FakeLocalReceiverHandle(std::shared_ptr<bool> stopped) : m_stopped(std::move(stopped))
    {}
    void stop() override { *m_stopped = true; }

private:
    std::shared_ptr<bool> m_stopped;
};

} // namespace

std::unique_ptr<LocalReceiverHandle>
FakeLocalReceiverFactory::start(const PairingConfiguration &configuration,
                                LocalReceiverCallbacks callbacks)
{
    // The entry is copied into the list, but the copy and the returned handle share one stopped
    // flag through the shared_ptr.
    Started entry{configuration, std::move(callbacks)};
    started.append(entry);
    return std::make_unique<FakeLocalReceiverHandle>(entry.stopped);
}

void FakeInboxSender::publish(const QString &status, int pendingCount,
                              const std::optional<QString> &error)
{
    m_status = status;
    m_pendingCount = pendingCount;
    m_error = error;
    Q_EMIT stateChanged();
}

void FakeInboxSender::send(const DeviceInboxMessage &message)
{
    // With a refusal set, the message is not recorded in sent.
    if (refusal)
        throw AppError::invalid(LocalizedText(*refusal));
    sent.append(message);
}

std::unique_ptr<DeviceInboxSenderHandle> FakeInboxSenderFactory::make(const PairingConfiguration &,
                                                                      const QString &directory)
{
    directories.append(directory);
    auto sender = std::make_unique<FakeInboxSender>();
    // last is a raw pointer and stays valid only while the caller keeps the returned sender.
    last = sender.get();
    return sender;
}

void FakeDeviceFileSending::update(const PairingConfiguration &configuration)
{
    updatedChannels.append(configuration.channelID);
}

QCoro::Task<bool> FakeDeviceFileSending::enqueueFiles(QList<ClipboardFileCandidate> files,
                                                      PairingConfiguration configuration,
                                                      QString sourceDevice)
{
    enqueuedFiles.append(files);
    enqueuedChannels.append(configuration.channelID);
    enqueuedSources.append(sourceDevice);
    if (holdFiles) {
        bool released = false;
        // The test calls release() to set the flag. The loop checks it in 5 ms sleeps, so the
        // event loop must keep running for the held batch to finish.
        release = [&released] { released = true; };
        while (!released)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        release = nullptr;
    }
    co_return takesFiles;
}

void FakeDeviceFileSending::setBusy(bool busy)
{
    m_busy = busy;
    Q_EMIT busyChanged();
}

} // namespace wm::test

#include "moc_fakereceiverports.cpp"
