/*
 * Implements PublicLinkService over a PublicLinkModel. Links opened from outside are forwarded to
 * the model, and the model's `incomingChanged` is re-emitted as the service's own. The receive and
 * links sheets are constructed on each request, using the stored services. The model is tracked by
 * QPointer, so once it is gone each method does nothing or returns nothing or null.
 */
#include "app/publiclinksheets.h"

#include "links/model/publiclinkmodel.h"
#include "links/ui/publiclinksview.h"

namespace wm {

PublicLinkSheets::PublicLinkSheets(PublicLinkModel &model, SharingModel &sharing,
                                   PublicLinkReceiveView::Services services, QObject *parent)
    : PublicLinkService(parent), m_model(&model), m_sharing(sharing),
      m_services(std::move(services))
{
    connect(&model, &PublicLinkModel::incomingChanged, this, &PublicLinkService::incomingChanged);
}

void PublicLinkSheets::openIncoming(const QString &link)
{
    if (m_model)
        m_model->openIncoming(link);
}

std::optional<QString> PublicLinkSheets::incomingID() const
{
    // incoming() is checked before it is dereferenced; the answer is the waiting link's id.
    if (!m_model || !m_model->incoming())
        return std::nullopt;
    return m_model->incoming()->id;
}

void PublicLinkSheets::clearIncoming()
{
    // Clears only when a link is waiting.
    if (m_model && m_model->incoming())
        m_model->setIncoming(std::nullopt);
}

QDialog *PublicLinkSheets::makeReceiveSheet(QWidget *parent)
{
    // With no model or no waiting link there is no sheet, and the caller receives nullptr.
    if (!m_model || !m_model->incoming())
        return nullptr;
    return new PublicLinkReceiveView(*m_model, *m_model->incoming(), m_services, parent);
}

QDialog *PublicLinkSheets::makeLinksSheet(QWidget *parent)
{
    if (!m_model)
        return nullptr;
    return new PublicLinksView(*m_model, m_sharing, m_services, parent);
}

} // namespace wm

#include "moc_publiclinksheets.cpp"
