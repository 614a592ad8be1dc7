#pragma once

#include "core/apperror.h"
#include "links/publiclinkrecords.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

// What the device file send queue needs of the public link model and of the sharing model.
// The application adapts the real models; tests use the fakes in tests/support/.
namespace wm {

// Why an attempt to make, upload or resume a link failed, as the link model met it.
struct DeviceFileLinkFailure {
    enum class Cause {
        Transport, // no HTTP answer from the sharing service (connection, time-out, TLS)
        Service,   // the service answered with a status outside 200 to 299
        Busy,      // refused because the link model or the sharing model was busy
        Other,     // anything else: a local file, a record, a rule
    };

    Cause cause = Cause::Other;
    AppError::Kind kind = AppError::Kind::Unavailable; // of an Other failure
    int httpStatus = 0;                                  // of a Service failure
    QString message;                                     // the failure's sentence

    // Waiting may cure it: a transport failure, a 5xx or 429 answer, a busy refusal.
    bool mayHeal() const
    {
        switch (cause) {
        case Cause::Transport:
        case Cause::Busy:
            return true;
        case Cause::Service:
            return httpStatus >= 500 || httpStatus == 429;
        case Cause::Other:
            break;
        }
        return false;
    }
};

// The owner's public links: the list, the one-transfer busy flag, the last failure text, and
// the two ways to a ready link. Main thread only.
class DeviceFileLinkModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DeviceFileLinkModel() override = default;

    struct Attempt {
        std::optional<LocalPublicLink> link;          // the link made or found, ready or not
        std::optional<DeviceFileLinkFailure> failure; // set when the attempt failed
    };

    virtual bool busy() const = 0;
    virtual std::optional<QString> error() const = 0;
    virtual QList<LocalPublicLink> links() const = 0;
    virtual void reload() = 0;
    // Publishes the file at `path` as the link `id` (lower-case UUID text), uploading it in
    // full, or finds the link already made under that id. Never throws.
    virtual QCoro::Task<Attempt> ensureLink(QString path, QString id) = 0;
    // Finishes the upload of an own link that is not ready. Never throws; answers the failure.
    virtual QCoro::Task<std::optional<DeviceFileLinkFailure>>
    resumeUpload(LocalPublicLink link) = 0;
};

// The sharing account as the queue sees it: who owns new jobs, and whether a transfer runs.
class DeviceFileSharingAccount : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DeviceFileSharingAccount() override = default;

    // The signed-in profile's id; none while no sharing identity exists.
    virtual std::optional<QString> ownerID() const = 0;
    virtual bool busy() const = 0;
};

} // namespace wm
