#pragma once

#include "core/async.h"
#include "receiver/devicefilesendjob.h"
#include "receiver/devicefilesendports.h"
#include "receiver/receiverports.h"
#include "receiver/runcontrol.h"

#include <QHash>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>

namespace wm {

class VaultStore;

// Sends large files to the user's own paired device: saves them into the vault, keeps a job per
// batch in "jobs.json", and runs one worker that turns each job into a ready public link and a
// device message carrying its file offer. Main thread only.
//
// A job whose failure waiting cannot cure (an expired link, vault entries gone, a refused
// resume, any invalid error) stays in "jobs.json" with its sentence in `error` and is set aside:
// the worker goes on with the other jobs and ends when nothing else can be sent, so new sends
// are taken again. The next update(configuration) (a reconnection, or the user's retry) tries
// it once more. Only failures that may heal are retried after `retryPause`.
class DeviceFileSendQueue final : public DeviceFileSending {
    Q_OBJECT
public:
    using Milliseconds = std::chrono::milliseconds;

    struct Neighbours {
        VaultStore *vault = nullptr;                 // required
        DeviceFileLinkModel *links = nullptr;        // required
        DeviceFileSharingAccount *sharing = nullptr; // required
        std::function<QDateTime()> clock;            // null: the current time
    };
    struct Timing {
        Milliseconds busyPause{2'000};   // while another transfer or vault operation runs
        Milliseconds retryPause{30'000}; // before trying a job again that may heal
    };

    // Loads "jobs.json"; a failure is published in `error` and leaves the queue unreadable, so
    // it refuses every new job and never writes the file for its whole life.
    DeviceFileSendQueue(DeviceFileJobStore store, Neighbours neighbours, Timing timing,
                        QObject *parent = nullptr);
    DeviceFileSendQueue(DeviceFileJobStore store, Neighbours neighbours, QObject *parent = nullptr);
    ~DeviceFileSendQueue() override;

    // ---- published state ----------------------------------------------------------------------
    const QList<DeviceFileSendJob> &jobs() const { return m_jobs; }
    bool busy() const override { return m_busy; }
    const QString &status() const { return m_status; }
    const std::optional<QString> &error() const { return m_error; }
    bool readable() const { return m_readable; }
    bool hasWorker() const { return bool(m_worker); }
    const DeviceFileJobStore &store() const { return m_store; }

    // ---- operations ---------------------------------------------------------------------------
    void setEnqueueHandler(EnqueueHandler handler) override { m_enqueue = std::move(handler); }
    // Keeps the pairing, gives set-aside jobs another try and resumes the worker.
    void update(const PairingConfiguration &configuration) override;
    void reset() override;
    QCoro::Task<bool> enqueueFiles(QList<ClipboardFileCandidate> files,
                                   PairingConfiguration configuration,
                                   QString sourceDevice) override;
    // Drops one job (not while busy, nor while the file could not be read).
    void remove(const QUuid &jobID);
    // Starts the worker when the file was read, none runs, nothing is busy, a pairing is kept
    // and jobs wait.
    void resume();

Q_SIGNALS:
    void jobsChanged();
    void statusChanged();
    void errorChanged();
    void workerChanged();

private:
    class Worker;

    void setJobs(QList<DeviceFileSendJob> jobs);
    void setBusy(bool busy);
    void setStatus(const QString &status);
    void setError(std::optional<QString> error);
    void finishWorker(const QUuid &generation);

    DeviceFileJobStore m_store;
    std::function<QDateTime()> m_clock;
    QPointer<VaultStore> m_vault;
    QPointer<DeviceFileLinkModel> m_links;
    QPointer<DeviceFileSharingAccount> m_sharing;
    Timing m_timing;

    QList<DeviceFileSendJob> m_jobs;
    bool m_busy = false;
    QString m_status;
    std::optional<QString> m_error;
    EnqueueHandler m_enqueue;
    bool m_readable = false;
    std::optional<PairingConfiguration> m_configuration;
    std::shared_ptr<RunControl> m_worker; // the running worker's handle
    Generation m_generation;
    // Jobs whose failure waiting cannot cure, with their sentence, until the next update().
    QHash<QUuid, QString> m_setAside;
};

} // namespace wm
