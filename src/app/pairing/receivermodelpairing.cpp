#include "app/pairing/receivermodelpairing.h"

#include "app/pairing/pairinglinkclipboard.h"
#include "core/localizedtext.h"
#include "platform/preferences.h"
#include "receiver/receivermodel.h"

namespace wm {

ReceiverModelPairing::ReceiverModelPairing(ReceiverModel &model) : m_model(model) {}

void ReceiverModelPairing::copyPairingLink()
{
    const auto &configuration = m_model.configuration();
    if (!configuration)
        return;
    // The concealed marker keeps the model's own clipboard poll from taking the link in.
    if (PairingLinkClipboard::write(m_model.pasteboard(), configuration->pairingURL()))
        m_model.setCopiedID(std::nullopt);
}

QCoro::Task<> ReceiverModelPairing::connectRelay(bool localOnly)
{
    // Relay setup and pairing arrive with the model's own operation.
    if (!m_model.pairingBusy())
        m_model.setError(tr8("配对设置尚未可用。"));
    co_return;
}

void ReceiverModelPairing::connectionSettingsDidDismiss()
{
    m_model.setSetupToken(QString());
}

void ReceiverModelPairing::setClipboardRecording(bool on)
{
    m_model.preferences().setBool(QString::fromLatin1(ReceiverModel::recordingPreferenceKey), on);
    m_model.setClipboardRecordingEnabled(on);
}

} // namespace wm
