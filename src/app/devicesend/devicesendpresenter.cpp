/*
 * Turns the device send sources and the sharing identity into the sheet's plain values, and passes
 * the sheet's buttons back to the sources. Every getter reads the sources afresh. The constructor
 * re-emits both sources' `changed` signals as its own, so the view reads again after any change.
 * The only state kept here is `m_creatingGuest`, which the embedded guest welcome panel reads and
 * sets through the pair of functions handed to it; while it is set, `done` does not dismiss. File
 * sends run as coroutine tasks tied to the sources' lifetime, so they outlive the sheet.
 */
#include "app/devicesend/devicesendpresenter.h"

#include "app/devicesend/devicesendsources.h"
#include "core/historytimestamp.h"
#include "core/localizedtext.h"
#include "sharing/screens/guestwelcomepresenter.h"
#include "sharing/screens/sharingaccountports.h"

#include <QCoroTask>
#include <QLocale>
#include <QTimeZone>

namespace wm {

DeviceSendPresenter::DeviceSendPresenter(DeviceSendSources &sources, SharingIdentityPort &sharing,
                                         std::function<QDateTime()> now, QObject *parent)
    : QObject(parent), m_sources(sources), m_sharing(sharing), m_now(std::move(now))
{
    // The welcome panel reads and sets the busy flag only through these two lambdas and calls
    // identityCreated() once it has made an identity. It is a child of this presenter.
    m_welcome = new GuestWelcomePresenter(
        m_sharing,
        {[this] { return m_creatingGuest; }, [this](bool on) { setCreatingGuest(on); }},
        [this] { identityCreated(); }, /*showsErrors=*/true, this);
    connect(&m_sources, &DeviceSendSources::changed, this, &DeviceSendPresenter::changed);
    connect(&m_sharing, &SharingIdentityPort::changed, this, &DeviceSendPresenter::changed);
}

DeviceSendPresenter::~DeviceSendPresenter() = default;

bool DeviceSendPresenter::paired() const
{
    return m_sources.isPaired();
}

DeviceSendPresenter::Outbox DeviceSendPresenter::outbox() const
{
    Outbox outbox;
    outbox.status = m_sources.sendStatus();
    const int pending = m_sources.sendPendingCount();
    // No pending line for zero items. With 3 waiting, "3" is passed as the placeholder's argument.
    if (pending >= 1)
        outbox.pendingLine =
            LocalizedText(QStringLiteral("{{0}} 项等待发送"), {QString::number(pending)})
                .resolved();
    outbox.pausedLine = m_sources.paused();
    outbox.error = m_sources.sendError();
    return outbox;
}

std::optional<DeviceSendPresenter::Files> DeviceSendPresenter::files() const
{
    const QList<ClipboardFileCandidate> pending = m_sources.pendingFiles();
    if (pending.isEmpty())
        return std::nullopt;
    Files files;
    // The header counts every pending entry, but at most `listedFiles` rows are listed. With 8
    // entries, the header carries 8 and there are five rows.
    files.header = LocalizedText(QStringLiteral("{{0}} 个文件或文件夹"),
                                   {QString::number(pending.size())})
                       .resolved();
    for (qsizetype i = 0; i < pending.size() && i < listedFiles; ++i)
        files.rows.append({pending[i].name, pending[i].isDirectory ? QStringLiteral("folder")
                                                                   : QStringLiteral("doc")});
    // Without a sharing profile, the guest panel takes the send button's place.
    files.guestPanel = !m_sharing.profile().has_value();
    // Sending is enabled only while neither the queue, the vault, the link model nor the sharing
    // identity is busy.
    files.sendEnabled = !m_sources.queueBusy() && !m_sources.vault().busy &&
                        !m_sources.links().busy && !m_sharing.isBusy();
    return files;
}

DeviceSendPresenter::QueueProgress DeviceSendPresenter::queueProgress() const
{
    QueueProgress progress;
    if (m_sources.queueBusy()) {
        const DeviceSendSources::Transfer vault = m_sources.vault();
        const DeviceSendSources::Transfer links = m_sources.links();
        // A busy vault transfer is shown before a link transfer. With the queue busy but neither
        // of them running, the queue's own status gets an indeterminate indicator. When the queue
        // is idle, a non-empty status shows as plain text; otherwise the kind stays `none`.
        if (vault.busy) {
            progress = {QueueProgress::Kind::bar, vault.status, vault.progress};
        } else if (links.busy) {
            progress = {QueueProgress::Kind::bar, links.status, links.progress};
        } else {
            progress = {QueueProgress::Kind::indeterminate, m_sources.queueStatus(), 0};
        }
    } else if (const QString status = m_sources.queueStatus(); !status.isEmpty()) {
        progress = {QueueProgress::Kind::status, status, 0};
    }
    return progress;
}

std::optional<QString> DeviceSendPresenter::queueError() const
{
    return m_sources.queueError();
}

QString DeviceSendPresenter::jobsLine() const
{
    const qsizetype count = m_sources.jobs().size();
    if (count == 0)
        return {};
    return LocalizedText(QStringLiteral("{{0}} 项文件任务已保留，可稍后继续。"),
                           {QString::number(count)})
        .resolved();
}

QList<DeviceSendPresenter::JobRow> DeviceSendPresenter::jobs() const
{
    // A single `now` dates every row, so all rows use the same reference time.
    const QDateTime now = m_now ? m_now() : QDateTime::currentDateTime();
    const bool busy = m_sources.queueBusy();
    QList<JobRow> rows;
    for (const DeviceSendSources::Job &job : m_sources.jobs()) {
        const QString when = HistoryTimestamp::text(job.createdAt, now, L10n::appLocale(),
                                                    QTimeZone::systemTimeZone());
        // Cancelling is disabled while the queue is busy, the same guard that cancelJob() applies.
        rows.append({job.id, LocalizedText(QStringLiteral("文件任务 · {{0}}"), {when}).resolved(),
                     !busy});
    }
    return rows;
}

bool DeviceSendPresenter::showsResumeConnection() const
{
    return m_sources.paused();
}

bool DeviceSendPresenter::retryEnabled() const
{
    return !m_sources.queueBusy() && !m_sources.paused();
}

void DeviceSendPresenter::connectDevice()
{
    m_sources.setSection(QStringLiteral("设备"));
    Q_EMIT dismissRequested();
}

void DeviceSendPresenter::sendFiles()
{
    const std::optional<Files> pending = files();
    // Checks again what the button's state is built from, so a click from a stale view does
    // nothing.
    if (!pending || pending->guestPanel || !pending->sendEnabled)
        return;
    // The task belongs to the models: it goes on when the sheet closes.
    QCoro::connect(m_sources.sendClipboardFiles(), &m_sources, [] {});
}

void DeviceSendPresenter::identityCreated()
{
    // The continuation captures the sources, not `this`, so it can run after the sheet and
    // presenter are gone. It resumes delivery once the queue has taken the files.
    DeviceSendSources *sources = &m_sources;
    QCoro::connect(m_sources.sendClipboardFiles(), sources,
                   [sources] { sources->resumeDeviceSending(); });
}

void DeviceSendPresenter::cancelJob(const QUuid &id)
{
    if (m_sources.queueBusy())
        return;
    m_sources.removeJob(id);
}

void DeviceSendPresenter::resumeConnection()
{
    // Only toggles when paused; toggling otherwise would pause sending.
    if (m_sources.paused())
        m_sources.togglePaused();
}

void DeviceSendPresenter::retry()
{
    if (retryEnabled())
        m_sources.resumeDeviceSending();
}

void DeviceSendPresenter::done()
{
    if (canDismiss())
        Q_EMIT dismissRequested();
}

void DeviceSendPresenter::setCreatingGuest(bool creating)
{
    // A repeated value is ignored, so the welcome panel and the view are told only of real
    // changes.
    if (creating == m_creatingGuest)
        return;
    m_creatingGuest = creating;
    m_welcome->hostChanged();
    Q_EMIT changed();
}

} // namespace wm

#include "moc_devicesendpresenter.cpp"

// The moc output of this folder's interface header(s) with no source of their own.
#include "moc_devicesendsources.cpp"
