/*
 * Gives the device file send queue the sharing model's profile id and busy state, and tolerates a
 * destroyed model.
 */
#include "app/sharingfilesendaccount.h"

#include "sharing/sharingmodel.h"

namespace wm {

SharingFileSendAccount::SharingFileSendAccount(SharingModel &sharing, QObject *parent)
    : DeviceFileSharingAccount(parent), m_sharing(&sharing)
{}

std::optional<QString> SharingFileSendAccount::ownerID() const
{
    // No owner while the model is gone or has no profile yet.
    if (!m_sharing || !m_sharing->profile())
        return std::nullopt;
    return m_sharing->profile()->id;
}

bool SharingFileSendAccount::busy() const
{
    return m_sharing && m_sharing->isBusy();
}

} // namespace wm

#include "moc_sharingfilesendaccount.cpp"
