#pragma once

#include "app/pairing/pairingoperations.h"

namespace wm {

class ReceiverModel;

// The pairing screens' door onto the real receiver model: its own pairing operations.
class ReceiverModelPairing : public PairingOperations {
public:
    explicit ReceiverModelPairing(ReceiverModel &model);

    void copyPairingLink() override;
    QCoro::Task<> connectRelay(bool localOnly) override;
    void connectionSettingsDidDismiss() override;
    void setClipboardRecording(bool on) override;

private:
    ReceiverModel &m_model;
};

} // namespace wm
