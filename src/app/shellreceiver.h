#pragma once

#include "core/receivedclip.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace wm {

// What the application shell reads from and asks of the receiver model: the menu-bar window,
// the commands and the main window frame work through this door only, so they can be tried
// with a scripted receiver. `changed` is emitted after any of the values below changed.
class ShellReceiver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ShellReceiver() override = default;

    virtual bool paused() const = 0;
    virtual bool isPaired() const = 0;
    virtual QList<ReceivedClip> clips() const = 0; // newest first
    virtual QString statusText() const = 0;        // resolved
    virtual QString sendStatus() const = 0;
    virtual bool clipboardRecordingEnabled() const = 0;
    virtual QString section() const = 0;
    // Also leaves history selection mode.
    virtual void setSection(const QString &section) = 0;
    virtual bool showDeviceSend() const = 0;
    virtual void setShowDeviceSend(bool show) = 0;
    virtual std::optional<QString> error() const = 0;
    virtual std::optional<QString> sendError() const = 0;
    // True until the model's start-up has ended (the stored pairing read).
    virtual bool loading() const { return false; }

    virtual void togglePaused() = 0;
    // Puts a history entry back on the clipboard; a failure goes to error().
    virtual void copy(const ReceivedClip &clip) = 0;
    // Sends the clipboard to the paired device; a failure goes to sendError(); afterwards
    // showDeviceSend() is true.
    virtual void sendCurrentClipboard() = 0;
    virtual void setClipboardRecording(bool on) = 0;
    virtual void requestCacheMaintenance() = 0;
    virtual QCoro::Task<> syncCloudHistory() = 0;

Q_SIGNALS:
    void changed();
};

} // namespace wm
