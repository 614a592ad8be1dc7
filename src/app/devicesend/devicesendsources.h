#pragma once

#include "core/clipboardcapture.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace wm {

// What the device send sheet reads of the receiver model, its file send queue, the vault and
// the public link model, and what it asks of them. `changed` follows any change of the values.
// The sharing identity comes through SharingIdentityPort.
class DeviceSendSources : public QObject {
    Q_OBJECT
public:
    // A running vault operation or link transfer.
    struct Transfer {
        bool busy = false;
        QString status;
        double progress = 0; // 0…1
    };
    // A stored file send job.
    struct Job {
        QUuid id;
        QDateTime createdAt;
    };

    using QObject::QObject;
    ~DeviceSendSources() override = default;

    // ---- the receiver model ----
    virtual bool isPaired() const = 0;
    virtual QString sendStatus() const = 0;
    virtual int sendPendingCount() const = 0;
    virtual bool paused() const = 0;
    virtual std::optional<QString> sendError() const = 0;
    virtual QList<ClipboardFileCandidate> pendingFiles() const = 0;
    // ---- the file send queue ----
    virtual bool queueBusy() const = 0;
    virtual QString queueStatus() const = 0;
    virtual std::optional<QString> queueError() const = 0;
    virtual QList<Job> jobs() const = 0; // oldest first
    // ---- the vault and the public link model ----
    virtual Transfer vault() const = 0;
    virtual Transfer links() const = 0;

    virtual void setSection(const QString &section) = 0;
    // Hands the pending files to the queue; ends when the queue has answered.
    virtual QCoro::Task<> sendClipboardFiles() = 0;
    virtual void resumeDeviceSending() = 0;
    virtual void togglePaused() = 0;
    virtual void removeJob(const QUuid &id) = 0;

Q_SIGNALS:
    void changed();
};

} // namespace wm
