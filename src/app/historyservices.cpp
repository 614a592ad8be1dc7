/*
 * Adapters that fit application services to the interfaces the history and pairing screens use.
 * Each class holds references to one or two services it does not own and forwards queries and
 * commands to them. It also relays the services' change signals as the interface's own, so views
 * only listen to the interface. The vault importer turns copied-file candidates into vault
 * imports, and the capture permission hands a held-back capture to the desktop tools.
 */
#include "app/historyservices.h"

#include "app/appneighbours.h"
#include "cloudhistory/cloudhistorysync.h"
#include "core/localizedtext.h"
#include "receiver/receivermodel.h"
#include "vault/vaultstore.h"

namespace wm {

// ---- history commands ---------------------------------------------------------------------------

void ReceiverModelHistoryCommands::copy(const ReceivedClip &clip)
{
    m_model.copy(clip);
}
void ReceiverModelHistoryCommands::toggleSaved(const ReceivedClip &clip)
{
    m_model.toggleSaved(clip);
}
void ReceiverModelHistoryCommands::deleteClips(const QSet<QUuid> &ids)
{
    m_model.deleteClips(ids);
}
void ReceiverModelHistoryCommands::clearPendingClipboardFiles()
{
    m_model.clearPendingClipboardFiles();
}
void ReceiverModelHistoryCommands::showInFileManager(const ReceivedClip &clip)
{
    m_model.showInFileManager(clip);
}

// ---- history sync -------------------------------------------------------------------------------

CloudHistorySyncState::CloudHistorySyncState(CloudHistorySync &sync, QObject *parent)
    : CloudHistoryState(parent), m_sync(sync)
{
    // This is a signal-to-signal connection: the interface re-emits enabledChanged whenever the
    // sync does, and keeps no state of its own.
    connect(&m_sync, &CloudHistorySync::enabledChanged, this, &CloudHistoryState::enabledChanged);
}

bool CloudHistorySyncState::enabled() const
{
    return m_sync.enabled();
}

// ---- vault --------------------------------------------------------------------------------------

VaultClipboardImporter::VaultClipboardImporter(VaultStore &vault, QObject *parent)
    : ClipboardFileImporter(parent), m_vault(vault)
{
    // Busy, progress and status changes all collapse into one stateChanged, so a view re-reads all
    // three getters after any of them.
    for (auto signal :
         {&VaultStore::isBusyChanged, &VaultStore::progressChanged, &VaultStore::statusChanged})
        connect(&m_vault, signal, this, &ClipboardFileImporter::stateChanged);
}

bool VaultClipboardImporter::isBusy() const
{
    return m_vault.isBusy();
}
double VaultClipboardImporter::progress() const
{
    return m_vault.progress();
}
QString VaultClipboardImporter::status() const
{
    return m_vault.status();
}

QCoro::Task<int> VaultClipboardImporter::save(QList<ClipboardFileCandidate> files)
{
    QList<VaultImport> imports;
    for (const ClipboardFileCandidate &file : files)
        imports.append(VaultImport{file.url, file.name, std::nullopt});
    QCoro::Task<QList<VaultEntry>> saving = m_vault.save(std::move(imports), std::nullopt);
    const QList<VaultEntry> entries = co_await std::move(saving);
    // The result counts the entries the vault returned, not the candidates passed in.
    co_return static_cast<int>(entries.size());
}

// ---- screen capture permission ------------------------------------------------------------------

DesktopCapturePermission::DesktopCapturePermission(ScreenCapturePermissionService &service,
                                                   DesktopToolsService &desktop, QObject *parent)
    : ScreenCapturePermission(parent), m_service(service), m_desktop(desktop)
{
    // Only showGuideChanged is relayed from the service; refresh, resumePendingCapture and
    // clearPendingCapture emit changed themselves.
    connect(&m_service, &ScreenCapturePermissionService::showGuideChanged, this,
            &ScreenCapturePermission::changed);
}

QString DesktopCapturePermission::statusText() const
{
    return tr8("已允许截图");
}

bool DesktopCapturePermission::hasPendingCapture() const
{
    return m_service.pendingAction().has_value();
}

void DesktopCapturePermission::refresh()
{
    m_service.refresh();
    Q_EMIT changed();
}

void DesktopCapturePermission::resumePendingCapture()
{
    // Refreshes first, so the pending action is read from the service's current state.
    refresh();
    const std::optional<DesktopAction> action = m_service.pendingAction();
    if (!action)
        return;
    // The action is already copied into `action`, so the service's pending entry can be cleared
    // and the guide closed before the desktop tools take the capture over.
    m_service.clearPendingCapture();
    m_service.setShowGuide(false);
    m_desktop.resumeCaptureLater(*action);
    Q_EMIT changed();
}

void DesktopCapturePermission::clearPendingCapture()
{
    m_service.clearPendingCapture();
    Q_EMIT changed();
}

} // namespace wm

#include "moc_historyservices.cpp"
