/*
 * Drives the link-sharing sheet over the public-link model and the sharing model. The constructor
 * relays the models' change signals as one changed signal and remembers the current profile id;
 * followProfile reloads only when that id really changes. The sheet's passing state lives in
 * optionals: the pasted link being received, the link awaiting revocation and the copy awaiting
 * removal. Each ask sets one, each confirm starts the model action and then clears it, and each
 * cancel clears it. Failures land in the model's error, which alert shows except while a receive
 * sheet is open.
 */
#include "links/screens/publiclinkspresenter.h"

#include "core/apperror.h"
#include "core/errordescription.h"
#include "core/historytimestamp.h"
#include "core/localizedtext.h"
#include "links/model/publiclinkmodel.h"
#include "links/screens/linksharemenu.h"
#include "platform/filemanagerrevealing.h"
#include "sharing/sharingmodel.h"

#include <QCoroTask>
#include <QFileInfo>

namespace wm {

PublicLinksPresenter::PublicLinksPresenter(PublicLinkModel &model, SharingModel &sharing,
                                           FileManagerRevealing &reveal,
    platform::ShareMenuOpener share, QObject *parent)
    : QObject(parent), m_model(&model), m_sharing(&sharing), m_reveal(reveal), m_share(std::move(share))
{
    for (auto signal : {&PublicLinkModel::linksChanged, &PublicLinkModel::busyChanged,
                        &PublicLinkModel::progressChanged, &PublicLinkModel::statusChanged,
                        &PublicLinkModel::errorChanged, &PublicLinkModel::savedFilesChanged})
        connect(&model, signal, this, &PublicLinksPresenter::changed);
    connect(&sharing, &SharingModel::isBusyChanged, this, &PublicLinksPresenter::changed);
    connect(&sharing, &SharingModel::profileChanged, this, &PublicLinksPresenter::followProfile);
    // Seeding the id here keeps a later profileChanged for the same account from reloading.
    if (sharing.profile())
        m_profileID = sharing.profile()->id;
}

QString PublicLinksPresenter::stateText(const LocalPublicLink &link, const QDateTime &now,
                                        const QLocale &locale, const QTimeZone &zone)
{
    // Order matters: an expired link reads as expired even when its upload is unfinished, and an
    // unfinished upload is reported before any date.
    if (link.isExpired(now))
        return tr8("已过期");
    if (!link.ready)
        return tr8("上传未完成");
    // A ready, unexpired link with a readable date shows that date formatted relative to now; an
    // absent or unreadable date falls through to the hint.
    if (const std::optional<QDateTime> date = link.expiryDate())
        return LocalizedText(QStringLiteral("有效期至 {{0}}"),
                               {HistoryTimestamp::text(*date, now, locale, zone)})
            .resolved();
    return tr8("链接已就绪，有效期暂不可用");
}

PublicLinkModel &PublicLinksPresenter::model() const
{
    return *m_model;
}

bool PublicLinksPresenter::modelBusy() const
{
    return m_model && m_model->busy();
}

bool PublicLinksPresenter::anyBusy() const
{
    return modelBusy() || (m_sharing && m_sharing->isBusy());
}

bool PublicLinksPresenter::hasAccount() const
{
    return m_sharing && m_sharing->profile().has_value();
}

double PublicLinksPresenter::progress() const
{
    return m_model ? m_model->progress() : 0;
}

QString PublicLinksPresenter::status() const
{
    return m_model ? m_model->status() : QString();
}

QList<PublicLinksPresenter::LinkRow> PublicLinksPresenter::linkRows() const
{
    QList<LinkRow> rows;
    if (!m_model)
        return rows;
    // One instant serves every row, so each row's text and flags are judged against the same now.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const LocalPublicLink &link : m_model->links()) {
        LinkRow row;
        row.link = link;
        row.stateText =
            stateText(link, now, L10n::appLocale(), QTimeZone::systemTimeZone());
        const bool expired = link.isExpired(now);
        row.shareable = link.ready && !expired;
        // shareable and resumable are never both true, and an expired link gets neither.
        row.resumable = !link.ready && !expired;
        row.destructiveTitle = link.ready ? tr8("撤销链接") : tr8("取消上传");
        rows.append(row);
    }
    return rows;
}

QList<LocalSharedFile> PublicLinksPresenter::savedFiles() const
{
    return m_model ? m_model->savedFiles() : QList<LocalSharedFile>();
}

void PublicLinksPresenter::setPastedLink(const QString &text)
{
    // Setting the same text emits nothing, so no redundant changed signal is sent.
    if (text == m_pastedLink)
        return;
    m_pastedLink = text;
    Q_EMIT changed();
}

void PublicLinksPresenter::openPasted()
{
    // canOpenPasted checks the untrimmed text, so whitespace-only input passes it and reaches the
    // empty-text error below after trimming.
    if (!m_model || !canOpenPasted())
        return;
    const QString text = m_pastedLink.trimmed();
    try {
        // Only an empty text makes no address; any other goes to the strict reader, whose
        // sentence says what is wrong.
        if (text.isEmpty())
            throw AppError::invalid("请输入完整分享链接。");
        const PublicLinkCapability capability = PublicLinkCapability::parse(text);
        // The reset comes only after the parse succeeds, so a bad paste leaves any earlier receive
        // state as it was.
        m_model->resetReceive();
        m_receiving = capability;
    } catch (...) {
        // Any exception, not only AppError, becomes the model's error sentence; changed is emitted
        // either way.
        m_model->setError(errorDescription(std::current_exception()));
    }
    Q_EMIT changed();
}

void PublicLinksPresenter::closeReceiving()
{
    m_receiving.reset();
    Q_EMIT changed();
}

std::optional<QString> PublicLinksPresenter::alert() const
{
    // While a receive sheet is open, that sheet reads the same model error, so the alert here
    // stays quiet.
    if (!m_model || m_receiving)
        return std::nullopt;
    return m_model->error();
}

void PublicLinksPresenter::dismissAlert()
{
    if (m_model)
        m_model->setError(std::nullopt);
}

void PublicLinksPresenter::shown()
{
    if (m_model)
        m_model->reload();
}

void PublicLinksPresenter::followProfile()
{
    std::optional<QString> id;
    if (m_sharing && m_sharing->profile())
        id = m_sharing->profile()->id;
    // The optionals are compared as values: signing out or switching accounts reloads, while a
    // profile update with the same id only emits changed.
    if (id != m_profileID) {
        m_profileID = id;
        shown();
    }
    Q_EMIT changed();
}

void PublicLinksPresenter::createLink(const QString &file)
{
    if (m_model)
        QCoro::connect(m_model->createLink(file), m_model.data(), [] {});
}

void PublicLinksPresenter::pickerFailed(const QString &description)
{
    if (m_model)
        m_model->setError(description);
}

void PublicLinksPresenter::resumeUpload(const LocalPublicLink &link)
{
    if (m_model)
        QCoro::connect(m_model->resumeUpload(link), m_model.data(), [](auto) {});
}

void PublicLinksPresenter::askRevoke(const LocalPublicLink &link)
{
    m_revoking = link;
    Q_EMIT changed();
}

void PublicLinksPresenter::confirmRevoke()
{
    // cancelRevoke runs either way, so the confirmation closes even when there is no model.
    if (m_revoking && m_model)
        QCoro::connect(m_model->revoke(*m_revoking), m_model.data(), [] {});
    cancelRevoke();
}

void PublicLinksPresenter::cancelRevoke()
{
    m_revoking.reset();
    Q_EMIT changed();
}

void PublicLinksPresenter::askRemoveDownload(const LocalSharedFile &file)
{
    m_removingDownload = file;
    Q_EMIT changed();
}

void PublicLinksPresenter::confirmRemoveDownload()
{
    if (m_removingDownload && m_model)
        m_model->removeDownload(*m_removingDownload);
    cancelRemoveDownload();
}

void PublicLinksPresenter::cancelRemoveDownload()
{
    m_removingDownload.reset();
    Q_EMIT changed();
}

void PublicLinksPresenter::reveal(const LocalSharedFile &file)
{
    const QString path = file.url.toLocalFile();
    // A URL that is not a local file gives an empty path, which is treated the same as a missing
    // file.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        if (m_model)
            m_model->setError(tr8("本机副本已不存在，请重新打开原链接领取。"));
        return;
    }
    m_reveal.reveal(path);
}

platform::ShareItem PublicLinksPresenter::shareItem(const LocalPublicLink &link)
{
    return platform::ShareItem::linkItem(link.capability.url());
}

platform::ShareItem PublicLinksPresenter::shareItem(const LocalSharedFile &file)
{
    // The kept copy under the downloads folder is the user's own file, not a working copy.
    return platform::ShareItem::fileItem(file.url.toLocalFile(), true);
}

void PublicLinksPresenter::share(QObject *anchor, const LocalPublicLink &link)
{
    openLinkShareMenu(m_share, anchor, shareItem(link), m_model);
}

void PublicLinksPresenter::share(QObject *anchor, const LocalSharedFile &file)
{
    openLinkShareMenu(m_share, anchor, shareItem(file), m_model);
}

} // namespace wm

#include "moc_publiclinkspresenter.cpp"
