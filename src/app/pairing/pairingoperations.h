#pragma once

#include <QCoroTask>

namespace wm {

// The receiver model's pairing and relay operations that the pairing screens run. Failures end
// as a text in the model's `error`; none of them returns a value.
class PairingOperations {
public:
    virtual ~PairingOperations() = default;

    // Puts the pairing link on the clipboard as the model's own write, marked as a secret so
    // clipboard managers and the model's own recording leave it alone. Nothing without a pairing.
    virtual void copyPairingLink() = 0;
    // Connects to the relay typed in the form (or pairs for nearby devices only) and pairs.
    virtual QCoro::Task<> connectRelay(bool localOnly) = 0;
    // The connection settings sheet went away: the setup key field is emptied.
    virtual void connectionSettingsDidDismiss() = 0;
    // Instant relay of this computer's copies on or off.
    virtual void setClipboardRecording(bool on) = 0;
};

} // namespace wm
