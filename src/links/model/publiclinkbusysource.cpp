/*
 * Reports the public-link model's busy flag to cache maintenance, passing on the model's
 * busyChanged signal and reading false once the model is gone.
 */
#include "links/model/publiclinkbusysource.h"

#include "links/model/publiclinkmodel.h"

namespace wm {

PublicLinkBusySource::PublicLinkBusySource(PublicLinkModel &links, QObject *parent)
    : CacheBusySource(parent), m_links(&links)
{
    connect(&links, &PublicLinkModel::busyChanged, this, &CacheBusySource::busyChanged);
}

bool PublicLinkBusySource::busy() const
{
    return m_links && m_links->busy();
}

} // namespace wm

#include "moc_publiclinkbusysource.cpp"
