/*
 * Tracks which receiver sheet is up and puts the pairing code sheet after the connection settings
 * sheet when the two would clash.
 */
#include "receiver/screens/receiversheets.h"

#include "receiver/receivermodel.h"

namespace wm {

ReceiverSheets::ReceiverSheets(ReceiverModel &model, QObject *parent) : QObject(parent)
{
    connect(&model, &ReceiverModel::connectionSettingsRequested, this,
            [this] { setShowConnectionSettings(true); });
    connect(&model, &ReceiverModel::relayPairingApplied, this,
            &ReceiverSheets::relayPairingApplied);
}

void ReceiverSheets::setShowPairing(bool value)
{
    if (m_showPairing == value)
        return;
    m_showPairing = value;
    Q_EMIT showPairingChanged();
}

void ReceiverSheets::setShowConnectionSettings(bool value)
{
    if (m_showConnectionSettings == value)
        return;
    m_showConnectionSettings = value;
    Q_EMIT showConnectionSettingsChanged();
}

void ReceiverSheets::connectionSettingsClosed()
{
    setShowConnectionSettings(false);
    if (m_pairingAfterSettings) {
        m_pairingAfterSettings = false;
        setShowPairing(true);
    }
}

void ReceiverSheets::relayPairingApplied()
{
    if (m_showConnectionSettings) {
        // The pairing sheet waits on this flag until connectionSettingsClosed reports that the
        // settings sheet has gone.
        m_pairingAfterSettings = true;
        setShowConnectionSettings(false);
    } else {
        setShowPairing(true);
    }
}

} // namespace wm

#include "moc_receiversheets.cpp"
