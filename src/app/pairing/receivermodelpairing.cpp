/*
 * Forwards each PairingOperations call to the ReceiverModel it holds by reference, which must
 * outlive it. It adds no state or checks of its own.
 */
#include "app/pairing/receivermodelpairing.h"

#include "receiver/receivermodel.h"

namespace wm {

ReceiverModelPairing::ReceiverModelPairing(ReceiverModel &model) : m_model(model) {}

void ReceiverModelPairing::copyPairingLink()
{
    m_model.copyPairingLink();
}

QCoro::Task<> ReceiverModelPairing::connectRelay(bool localOnly)
{
    QCoro::Task<> connecting = m_model.connectRelay(localOnly);
    // Awaiting the model's task keeps this coroutine running until the relay connection ends.
    co_await std::move(connecting);
}

void ReceiverModelPairing::connectionSettingsDidDismiss()
{
    m_model.connectionSettingsDismissed();
}

void ReceiverModelPairing::setClipboardRecording(bool on)
{
    m_model.setClipboardRecording(on);
}

} // namespace wm
