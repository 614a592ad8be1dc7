#pragma once

#include "cache/localstorageusage.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// What the settings page reads and calls of the models around it, each exactly as wide as the
// page's use. The application adapts its receiver model, login item and sharing profile to
// these; tests hand in fakes. Each emits `changed` after any value it reports may have changed.
namespace wm {

class SettingsReceiverPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual int clipCount() const = 0;
    virtual bool clipboardRecordingEnabled() const = 0;
    virtual QString recordingStatus() const = 0;
    virtual bool isPaired() const = 0;
    virtual bool paused() const = 0;

    virtual void setClipboardRecording(bool on) = 0;
    virtual void togglePaused() = 0;
    virtual void openConnectionSettings() = 0;
    // Turns the main window to its devices section.
    virtual void showDevicesSection() = 0;

Q_SIGNALS:
    void changed();
};

class SettingsLoginPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isEnabled() const = 0;
    virtual bool isAwaitingApproval() const = 0;
    virtual bool busy() const = 0;
    virtual std::optional<QString> error() const = 0;
    virtual QString statusText() const = 0;
    virtual void refresh() = 0;
    virtual void setEnabled(bool on) = 0;
    virtual void openSystemSettings() = 0;

Q_SIGNALS:
    void changed();
};

// The signed-in sharing user's names; nothing while nobody is signed in.
class SettingsProfilePort : public QObject {
    Q_OBJECT
public:
    struct Names {
        QString username;
        QString displayName;
    };
    using QObject::QObject;

    virtual std::optional<Names> profile() const = 0;

Q_SIGNALS:
    void changed();
};

// One storage measurement: runs away from the main thread and calls `done` on the main thread
// with the usage, or with the failure's description.
struct StorageMeasurementResult {
    std::optional<LocalStorageUsage> usage;
    QString error;
};
using StorageMeasurer = std::function<void(std::function<void(StorageMeasurementResult)> done)>;

} // namespace wm
