/*
 * Adapts the public-link model and the sharing model to the export sheet's interfaces. Each
 * adapter holds its model through a QPointer and passes several model signals on as a single
 * changed signal. After its model is destroyed, an adapter answers with defaults: no links, not
 * busy, zero progress, an empty status, no error and no profile, and its calls do nothing.
 */
#include "app/vaultexportadapters.h"

#include "links/model/publiclinkmodel.h"
#include "sharing/sharingmodel.h"

namespace wm {

PublicLinkVaultExportLinks::PublicLinkVaultExportLinks(PublicLinkModel &links, QObject *parent)
    : VaultExportLinks(parent), m_links(&links)
{
    // All five model signals lead to the same changed signal, so the sheet rereads every property
    // whenever any one of them changes.
    for (auto signal : {&PublicLinkModel::linksChanged, &PublicLinkModel::busyChanged,
                        &PublicLinkModel::progressChanged, &PublicLinkModel::statusChanged,
                        &PublicLinkModel::errorChanged})
        connect(&links, signal, this, &VaultExportLinks::changed);
}

QList<LocalPublicLink> PublicLinkVaultExportLinks::links() const
{
    return m_links ? m_links->links() : QList<LocalPublicLink>();
}

bool PublicLinkVaultExportLinks::busy() const
{
    return m_links && m_links->busy();
}

double PublicLinkVaultExportLinks::progress() const
{
    return m_links ? m_links->progress() : 0;
}

QString PublicLinkVaultExportLinks::status() const
{
    return m_links ? m_links->status() : QString();
}

std::optional<QString> PublicLinkVaultExportLinks::error() const
{
    return m_links ? m_links->error() : std::nullopt;
}

void PublicLinkVaultExportLinks::reload()
{
    if (m_links)
        m_links->reload();
}

// The model publishes every failure in `error`, which the sheet reads after the call.
QCoro::Task<void> PublicLinkVaultExportLinks::createLink(QString path)
{
    // The pointer is copied into the coroutine frame and checked before the call starts, so
    // nothing is called once the model is gone.
    QPointer<PublicLinkModel> links = m_links;
    if (!links)
        co_return;
    QCoro::Task<> creating = links->createLink(path);
    co_await std::move(creating);
}

QCoro::Task<void> PublicLinkVaultExportLinks::resumeUpload(LocalPublicLink link)
{
    QPointer<PublicLinkModel> links = m_links;
    if (!links)
        co_return;
    // Any failure returned by resumeUpload is dropped here, so the awaiting caller learns only
    // that the upload has ended.
    QCoro::Task<std::optional<PublicLinkFailure>> resuming = links->resumeUpload(link);
    co_await std::move(resuming);
}

SharingVaultExportIdentity::SharingVaultExportIdentity(SharingModel &sharing, QObject *parent)
    : VaultExportSharing(parent), m_sharing(&sharing)
{
    // A change of profile or of busy state raises changed, so hasProfile and isBusy are read
    // again.
    for (auto signal : {&SharingModel::profileChanged, &SharingModel::isBusyChanged})
        connect(&sharing, signal, this, &VaultExportSharing::changed);
}

bool SharingVaultExportIdentity::hasProfile() const
{
    // A missing model counts as having no profile.
    return m_sharing && m_sharing->profile().has_value();
}

bool SharingVaultExportIdentity::isBusy() const
{
    return m_sharing && m_sharing->isBusy();
}

} // namespace wm

#include "moc_vaultexportadapters.cpp"
