/*
 * Declares the forwarding shell over a receiver model that it holds by reference and does not own.
 */
#pragma once

#include "app/shellreceiver.h"

namespace wm {

class ReceiverModel;

// The shell's door onto the real receiver model; every operation forwards to the model.
class ReceiverModelShell : public ShellReceiver {
    Q_OBJECT
public:
    explicit ReceiverModelShell(ReceiverModel &model, QObject *parent = nullptr);

    // Gives callers the wrapped model itself for what the shell interface does not cover.
    ReceiverModel &model() const { return m_model; }

    bool paused() const override;
    bool isPaired() const override;
    QList<ReceivedClip> clips() const override;
    QString statusText() const override;
    QString sendStatus() const override;
    bool clipboardRecordingEnabled() const override;
    QString section() const override;
    void setSection(const QString &section) override;
    bool showDeviceSend() const override;
    void setShowDeviceSend(bool show) override;
    bool loading() const override;
    std::optional<QString> error() const override;
    std::optional<QString> sendError() const override;

    void togglePaused() override;
    void copy(const ReceivedClip &clip) override;
    void sendCurrentClipboard() override;
    void setClipboardRecording(bool on) override;
    void requestCacheMaintenance() override;
    QCoro::Task<> syncCloudHistory() override;

private:
    // A reference, so the model must outlive the shell; the constructor's signal connections also
    // rely on it.
    ReceiverModel &m_model;
};

} // namespace wm
