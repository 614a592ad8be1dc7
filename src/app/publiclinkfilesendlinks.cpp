/*
 * Adapts PublicLinkModel to the DeviceFileLinkModel interface that the device file send queue
 * uses. The getters forward to the model. The two coroutines await the model's calls and translate
 * any PublicLinkFailure into a DeviceFileLinkFailure. The model is held through a QPointer, so
 * once it is destroyed each method answers as idle, error-free, empty or failed.
 */
#include "app/publiclinkfilesendlinks.h"

#include "links/model/publiclinkmodel.h"

#include <QUuid>

namespace wm {

namespace {

// Busy, Transport and Service each set a cause, and Service also keeps the HTTP status. Invalid
// and the remaining kinds set only an AppError kind and leave the cause at its default. The
// message is copied in every case.
DeviceFileLinkFailure failureOf(const PublicLinkFailure &failure)
{
    DeviceFileLinkFailure result;
    result.message = failure.message;
    switch (failure.kind) {
    case PublicLinkFailure::Kind::Busy:
        result.cause = DeviceFileLinkFailure::Cause::Busy;
        break;
    case PublicLinkFailure::Kind::Transport:
        result.cause = DeviceFileLinkFailure::Cause::Transport;
        break;
    case PublicLinkFailure::Kind::Service:
        result.cause = DeviceFileLinkFailure::Cause::Service;
        result.httpStatus = failure.status;
        break;
    case PublicLinkFailure::Kind::Invalid:
        result.kind = AppError::Kind::Invalid;
        break;
    case PublicLinkFailure::Kind::Unavailable:
    case PublicLinkFailure::Kind::Cancelled:
    case PublicLinkFailure::Kind::Other:
        result.kind = AppError::Kind::Unavailable;
        break;
    }
    return result;
}

// A destroyed model is reported with the Busy cause, the same cause the queue sees for a busy
// refusal.
DeviceFileLinkFailure goneModel()
{
    DeviceFileLinkFailure failure;
    failure.cause = DeviceFileLinkFailure::Cause::Busy;
    return failure;
}

} // namespace

PublicLinkFileSendLinks::PublicLinkFileSendLinks(PublicLinkModel &links, QObject *parent)
    : DeviceFileLinkModel(parent), m_links(&links)
{}

bool PublicLinkFileSendLinks::busy() const
{
    return m_links && m_links->busy();
}

std::optional<QString> PublicLinkFileSendLinks::error() const
{
    return m_links ? m_links->error() : std::nullopt;
}

QList<LocalPublicLink> PublicLinkFileSendLinks::links() const
{
    return m_links ? m_links->links() : QList<LocalPublicLink>();
}

void PublicLinkFileSendLinks::reload()
{
    if (m_links)
        m_links->reload();
}

QCoro::Task<DeviceFileLinkModel::Attempt> PublicLinkFileSendLinks::ensureLink(QString path,
                                                                             QString id)
{
    Attempt attempt;
    // The coroutine frame keeps its own QPointer, and nothing after the await reads a member of
    // this object.
    QPointer<PublicLinkModel> links = m_links;
    if (!links) {
        attempt.failure = goneModel();
        co_return attempt;
    }
    // A string that is not in UUID form yields a null QUuid, which is passed on as it is.
    const QUuid uuid(id);
    const PublicLinkEnsureResult result = co_await links->ensureLink(path, uuid);
    // The link is copied even when a failure is also set, so the caller receives both.
    attempt.link = result.link;
    if (result.failure)
        attempt.failure = failureOf(*result.failure);
    co_return attempt;
}

QCoro::Task<std::optional<DeviceFileLinkFailure>>
PublicLinkFileSendLinks::resumeUpload(LocalPublicLink link)
{
    QPointer<PublicLinkModel> links = m_links;
    if (!links)
        co_return goneModel();
    const std::optional<PublicLinkFailure> failure = co_await links->resumeUpload(link);
    // No failure means the upload resumed.
    if (!failure)
        co_return std::nullopt;
    co_return failureOf(*failure);
}

} // namespace wm

#include "moc_publiclinkfilesendlinks.cpp"
