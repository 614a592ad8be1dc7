#pragma once

#include <QObject>

namespace wm {

class ReceiverModel;

// Which of the receiver's sheets the main window shows: the pairing code and the connection
// settings. Each flag has a `<name>Changed` signal, emitted only when it changes.
// It follows the model: a connection settings request raises that sheet's flag; a relay pairing
// applied shows the pairing code, or, while the connection settings are up, closes them and
// shows the pairing code once they have gone away.
class ReceiverSheets : public QObject {
    Q_OBJECT
public:
    explicit ReceiverSheets(ReceiverModel &model, QObject *parent = nullptr);

    bool showPairing() const { return m_showPairing; }
    void setShowPairing(bool value);
    bool showConnectionSettings() const { return m_showConnectionSettings; }
    void setShowConnectionSettings(bool value);
    // True while the pairing code waits for the connection settings to go away.
    bool pairingAfterSettings() const { return m_pairingAfterSettings; }

    // The connection settings sheet went away, however it went: its flag goes false and a
    // pairing code queued for after it is shown.
    void connectionSettingsClosed();

Q_SIGNALS:
    void showPairingChanged();
    void showConnectionSettingsChanged();

private:
    void relayPairingApplied();

    bool m_showPairing = false;
    bool m_showConnectionSettings = false;
    bool m_pairingAfterSettings = false;
};

} // namespace wm
