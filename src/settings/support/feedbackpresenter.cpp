/*
 * Drives the feedback sheet. The draft is held here, and the report text is rebuilt from it and
 * the fixed Versions on each request. Each action reports back through one of three optional
 * messages (the notice, the mail error or the export error) and then emits changed(). Copy, mail
 * and share first check actionsEnabled(), so a blank draft does nothing; export does not check it.
 */
#include "settings/support/feedbackpresenter.h"

#include "core/localizedtext.h"
#include "core/pasteboard.h"
#include "platform/desktopapplications.h"
#include "settings/appversion.h"
#include "settings/support/feedbackreport.h"

#include <QPointer>
#include <QSaveFile>

namespace wm {

FeedbackPresenter::Versions FeedbackPresenter::current()
{
    return {AppVersion::shortVersion(), AppVersion::buildNumber(),
            FeedbackReport::systemDescription()};
}

FeedbackPresenter::FeedbackPresenter(Pasteboard &pasteboard,
                                           DesktopApplications &applications,
                                           platform::ShareMenuOpener share, Versions versions,
                                           QObject *parent)
    : QObject(parent), m_pasteboard(pasteboard), m_applications(applications),
      m_share(std::move(share)), m_versions(std::move(versions))
{}

void FeedbackPresenter::setDraft(const QString &draft)
{
    // Equal text returns early, so a redundant edit neither clears the notice nor emits changed().
    if (draft == m_draft)
        return;
    m_draft = draft;
    m_notice.reset();
    Q_EMIT changed();
}

QString FeedbackPresenter::supportEmail() const
{
    return FeedbackReport::supportAddress();
}

QString FeedbackPresenter::reportText() const
{
    return FeedbackReport::text(m_versions.shortVersion, m_versions.build, m_versions.system,
                                m_draft);
}

QString FeedbackPresenter::mailLink() const
{
    return FeedbackReport::mailLink(supportEmail(), reportText());
}

bool FeedbackPresenter::isDraftEmpty() const
{
    return FeedbackReport::isDraftEmpty(m_draft);
}

void FeedbackPresenter::copyReport()
{
    if (!actionsEnabled())
        return;
    m_pasteboard.write(PasteboardBundle{});
    PasteboardBundle text;
    text.set(QStringLiteral("text/plain;charset=utf-8"), reportText().toUtf8());
    // The notice reflects only this second write; the result of the clearing write is ignored.
    m_notice = m_pasteboard.write(text) ? tr8("已复制") : tr8("暂时无法复制，请重试");
    Q_EMIT changed();
}

void FeedbackPresenter::openMail()
{
    if (!actionsEnabled())
        return;
    // The handler is looked up first: a bare "open this link" would report success as soon as
    // some helper started, even with no mail program behind it.
    bool opened = false;
    if (const std::optional<DesktopApplication> handler =
            m_applications.defaultForScheme(QStringLiteral("mailto")))
        opened = !m_applications.launchLink(handler->id, mailLink()).has_value();
    if (opened)
        m_mailError.reset();
    else
        m_mailError = tr8("无法打开邮件 App。请复制或分享反馈报告，发送至上方邮箱。");
    Q_EMIT changed();
}

void FeedbackPresenter::share(QObject *anchor)
{
    if (!actionsEnabled() || !m_share)
        return;
    // The callback may arrive after the presenter is gone, so it is reached through a QPointer
    // that becomes null on destruction.
    QPointer<FeedbackPresenter> self(this);
    m_share(anchor, {platform::ShareItem::textItem(reportText())},
            [self](platform::ShareOutcome outcome) {
                // A target that failed says why; closing the menu or handing over says nothing.
                if (!self || !outcome.failure)
                    return;
                self->m_notice = *outcome.failure;
                Q_EMIT self->changed();
            });
}

void FeedbackPresenter::exportTo(const std::optional<QString> &path)
{
    if (!path)
        return; // cancelled: nothing to say
    QSaveFile file(*path);
    const QByteArray bytes = reportText().toUtf8();
    // QSaveFile replaces the target only on commit, so a failed open or a short write leaves any
    // existing file untouched; a byte count that does not match skips the commit.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) {
        m_notice = tr8("已导出");
    } else {
        // A success sets the notice and leaves an earlier export error as it is; a failure leaves
        // the notice as it is.
        m_exportError = file.errorString();
    }
    Q_EMIT changed();
}

void FeedbackPresenter::dismissExportError()
{
    if (!m_exportError)
        return;
    m_exportError.reset();
    Q_EMIT changed();
}

} // namespace wm

#include "moc_feedbackpresenter.cpp"
