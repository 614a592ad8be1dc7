#pragma once

#include "app/pairing/screencapturepermission.h"
#include "app/unavailableneighbours.h"
#include "receiver/historycommands.h"

namespace wm {

class CloudHistorySync;
class DesktopToolsService;
class ReceiverModel;
class ScreenCapturePermissionService;
class VaultStore;

// The history commands are the receiver model's own.
class ReceiverModelHistoryCommands : public HistoryCommands {
public:
    explicit ReceiverModelHistoryCommands(ReceiverModel &model) : m_model(model) {}

    void copy(const ReceivedClip &clip) override;
    void toggleSaved(const ReceivedClip &clip) override;
    void deleteClips(const QSet<QUuid> &ids) override;
    void clearPendingClipboardFiles() override;
    void showInFileManager(const ReceivedClip &clip) override;

private:
    ReceiverModel &m_model;
};

// Whether history sync between computers is on, as the deletion texts word it.
class CloudHistorySyncState : public CloudHistoryState {
    Q_OBJECT
public:
    explicit CloudHistorySyncState(CloudHistorySync &sync, QObject *parent = nullptr);
    bool enabled() const override;

private:
    CloudHistorySync &m_sync;
};

// The import of copied files saves them at the vault's top level.
class VaultClipboardImporter : public ClipboardFileImporter {
    Q_OBJECT
public:
    explicit VaultClipboardImporter(VaultStore &vault, QObject *parent = nullptr);

    bool isBusy() const override;
    double progress() const override;
    QString status() const override;
    QCoro::Task<int> save(QList<ClipboardFileCandidate> files) override;

private:
    VaultStore &m_vault;
};

// The screen-recording permission as the first-run guide sees it. On X11 every program may
// read the screen, so it is always granted; a capture held back comes from the desktop tools.
class DesktopCapturePermission : public ScreenCapturePermission {
    Q_OBJECT
public:
    DesktopCapturePermission(ScreenCapturePermissionService &service, DesktopToolsService &desktop,
                             QObject *parent = nullptr);

    bool granted() const override { return true; }
    QString statusText() const override;
    bool hasPendingCapture() const override;
    void refresh() override;
    void requestAccess() override { refresh(); }
    void openSystemSettings() override {}
    bool hasSystemSettings() const override { return false; }
    void resumePendingCapture() override;
    void clearPendingCapture() override;

private:
    ScreenCapturePermissionService &m_service;
    DesktopToolsService &m_desktop;
};

} // namespace wm
