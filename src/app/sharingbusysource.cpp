/*
 * Presents the sharing model as a cache busy flag and relays its busy-change signal.
 */
#include "app/sharingbusysource.h"

#include "sharing/sharingmodel.h"

namespace wm {

SharingBusySource::SharingBusySource(SharingModel &sharing, QObject *parent)
    : CacheBusySource(parent), m_sharing(&sharing)
{
    connect(&sharing, &SharingModel::isBusyChanged, this, &CacheBusySource::busyChanged);
}

bool SharingBusySource::busy() const
{
    // A destroyed model reads as null through QPointer, so it counts as not busy.
    return m_sharing && m_sharing->isBusy();
}

} // namespace wm

#include "moc_sharingbusysource.cpp"
