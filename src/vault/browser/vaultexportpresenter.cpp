/*
 * Drives the sheet for one prepared export file. It reads the file's size and type, previews it,
 * copies it to a chosen destination off the UI thread, shares the file or a public link, and
 * creates or resumes that link through the injected link and sharing services. m_linkID ties the
 * sheet to the link created here, and linkCase derives what the link area shows. A save is two
 * calls: beginSave, then finishSave with the chosen destination or nullopt. Results land in
 * m_issue or m_notice.
 */
#include "vault/browser/vaultexportpresenter.h"

#include "core/async.h"
#include "core/bytecountformat.h"
#include "core/errordescription.h"
#include "core/localizedtext.h"
#include "platform/desktopopener.h"
#include "vault/browser/vaultexportlinks.h"
#include "vault/vaultexportdisk.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QSet>
#include <QUrl>

namespace wm {

VaultExportPresenter::VaultExportPresenter(QString path, Services services, QObject *parent)
    : QObject(parent), m_path(std::move(path)), m_s(std::move(services))
{
    // Changes in either service only alter derived values, so they are forwarded as this
    // presenter's changed.
    connect(m_s.links, &VaultExportLinks::changed, this, &VaultExportPresenter::changed);
    connect(m_s.sharing, &VaultExportSharing::changed, this, &VaultExportPresenter::changed);
}

QString VaultExportPresenter::fileName() const
{
    return QFileInfo(m_path).fileName();
}

QString VaultExportPresenter::symbol() const
{
    // The suffix comparison ignores case, so a file ending in .ZIP also gets the archive symbol.
    return QFileInfo(m_path).suffix().toLower() == QLatin1String("zip")
               ? QStringLiteral("archivebox")
               : QStringLiteral("doc");
}

std::optional<QString> VaultExportPresenter::sizeText() const
{
    if (!m_size)
        return std::nullopt;
    return formatFileByteCount(*m_size);
}

std::optional<LocalPublicLink> VaultExportPresenter::currentLink() const
{
    // m_linkID is set only by createLink. A link that has since disappeared from the records
    // yields nullopt.
    if (!m_linkID)
        return std::nullopt;
    for (const LocalPublicLink &link : m_s.links->links())
        if (link.capability.id == *m_linkID)
            return link;
    return std::nullopt;
}

VaultExportPresenter::LinkCase VaultExportPresenter::linkCase(const QDateTime &now) const
{
    // The order of these checks matters. A running upload wins. A ready, unexpired link is shown
    // even without a profile. An unready but unexpired link offers a resume. Anything else, such
    // as an expired ready link, offers creating a new one.
    if (m_uploading)
        return LinkCase::Uploading;
    const std::optional<LocalPublicLink> link = currentLink();
    if (link && link->ready && !link->isExpired(now))
        return LinkCase::Ready;
    if (!m_s.sharing->hasProfile())
        return LinkCase::NoProfile;
    if (link && !link->ready && !link->isExpired(now))
        return LinkCase::Unready;
    return LinkCase::Create;
}

bool VaultExportPresenter::linkButtonEnabled() const
{
    return !m_saving && !m_uploading && !m_s.links->busy() && !m_s.sharing->isBusy();
}

double VaultExportPresenter::uploadProgress() const
{
    return m_s.links->progress();
}

QString VaultExportPresenter::uploadLabel() const
{
    const QString status = m_s.links->status();
    return status.isEmpty() ? tr8("正在准备…") : status;
}

QString VaultExportPresenter::nameFilter() const
{
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(fileName());
    // A file name with no known type, or one that resolves to the default type, gets no filter at
    // all.
    if (types.isEmpty() || types.first().isDefault())
        return QString();
    return types.first().filterString();
}

void VaultExportPresenter::loadDetails()
{
    const QFileInfo info(m_path);
    // A missing file leaves the size unknown, so sizeText returns nullopt.
    m_size = info.exists() ? std::optional<qint64>(info.size()) : std::nullopt;
    // The link records are not reloaded while a link operation is running.
    if (!m_s.links->busy())
        m_s.links->reload();
    Q_EMIT changed();
}

void VaultExportPresenter::preview()
{
    if (!actionsEnabled())
        return;
    // Only a failure to open reports an issue. A successful open changes nothing here.
    if (!m_s.opener->openWithDefaultApplication(m_path)) {
        m_issue = tr8("此文件暂时无法预览，可以保存后用其他 App 打开。");
        Q_EMIT changed();
    }
}

bool VaultExportPresenter::beginSave()
{
    if (!actionsEnabled())
        return false;
    m_issue.reset();
    m_notice.reset();
    m_saving = true;
    Q_EMIT changed();
    return true;
}

QCoro::Task<void> VaultExportPresenter::finishSave(std::optional<QString> destination)
{
    QPointer<VaultExportPresenter> self(this);
    if (!destination) {
        // When no destination is given, saving is simply ended. This happens before any
        // suspension, so no liveness check is needed.
        m_saving = false;
        Q_EMIT changed();
        co_return;
    }
    std::optional<QString> failure;
    try {
        QCoro::Task<void> saving =
            runInBackground([from = QUrl::fromLocalFile(m_path),
                             to = QUrl::fromLocalFile(*destination)] {
                // The copy runs in the background, and any exception it throws is turned into a
                // description for the issue text.
                VaultExportDisk::save(from, to);
            });
        co_await std::move(saving);
    } catch (...) {
        failure = errorDescription(std::current_exception());
    }
    // The presenter may have been destroyed during the copy, so nothing is touched unless it is
    // still alive.
    if (!self)
        co_return;
    if (failure)
        m_issue = LocalizedText(QStringLiteral("无法保存：{{0}}"), {*failure}).resolved();
    else
        m_notice = tr8("文件已保存。");
    m_saving = false;
    Q_EMIT changed();
}

void VaultExportPresenter::shareFile(QObject *anchor)
{
    if (actionsEnabled())
        share(anchor, platform::ShareItem::fileItem(m_path));
}

void VaultExportPresenter::shareLink(QObject *anchor)
{
    // Sharing a link requires only that a current link exists, not that it is ready or unexpired.
    if (const std::optional<LocalPublicLink> link = currentLink())
        share(anchor, platform::ShareItem::linkItem(link->capability.url()));
}

void VaultExportPresenter::share(QObject *anchor, platform::ShareItem item)
{
    // When no share function was provided, sharing does nothing.
    if (!m_s.share)
        return;
    QPointer<VaultExportPresenter> self(this);
    m_s.share(anchor, {std::move(item)}, [self](platform::ShareOutcome outcome) {
        // A target that failed says so; closing the menu is no failure.
        if (self && outcome.failure) {
            self->m_issue = outcome.failure;
            Q_EMIT self->changed();
        }
    });
}

bool VaultExportPresenter::beginLinkOperation()
{
    // A link operation needs a profile as well as the enabled button. On success it clears the old
    // issue.
    if (!linkButtonEnabled() || !m_s.sharing->hasProfile())
        return false;
    m_uploading = true;
    m_issue.reset();
    Q_EMIT changed();
    return true;
}

void VaultExportPresenter::endLinkOperation()
{
    // The service's error, or its absence, replaces the issue, because createLink and resumeUpload
    // report failures there instead of throwing.
    m_issue = m_s.links->error();
    m_uploading = false;
    Q_EMIT changed();
}

QCoro::Task<void> VaultExportPresenter::createLink()
{
    if (!beginLinkOperation())
        co_return;
    QPointer<VaultExportPresenter> self(this);
    VaultExportLinks *links = m_s.links;
    // The new link is found by comparing record ids before and after the call. The first id that
    // was not there before becomes m_linkID. If no new id appears, m_linkID stays empty.
    QSet<QString> before;
    for (const LocalPublicLink &link : links->links())
        before.insert(link.capability.id);
    QCoro::Task<void> creating = links->createLink(m_path);
    co_await std::move(creating);
    if (!self)
        co_return;
    m_linkID.reset();
    for (const LocalPublicLink &link : links->links())
        if (!before.contains(link.capability.id)) {
            m_linkID = link.capability.id;
            break;
        }
    endLinkOperation();
}

QCoro::Task<void> VaultExportPresenter::resumeUpload()
{
    const std::optional<LocalPublicLink> link = currentLink();
    // A resume needs an existing current link, and it goes through the same guard as creating a
    // link.
    if (!link || !beginLinkOperation())
        co_return;
    QPointer<VaultExportPresenter> self(this);
    QCoro::Task<void> resuming = m_s.links->resumeUpload(*link);
    co_await std::move(resuming);
    if (self)
        endLinkOperation();
}

} // namespace wm

#include "moc_vaultexportpresenter.cpp"

// The moc output of this folder's interface header(s) with no source of their own.
#include "moc_vaultexportlinks.cpp"
