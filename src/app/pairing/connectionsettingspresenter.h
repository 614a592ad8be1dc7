#pragma once

#include <QObject>
#include <QString>

namespace wm {

class PairingOperations;
class ReceiverModel;

// The connection settings sheet around the relay form: its title, the note on what saving
// means for the phone, and whether it may be closed (not while a connection is being set up).
// Emits `changed` after the title or the closability may have changed.
class ConnectionSettingsPresenter : public QObject {
    Q_OBJECT
public:
    ConnectionSettingsPresenter(ReceiverModel &model, PairingOperations &operations,
                                QObject *parent = nullptr);

    // "连接公网服务" without a pairing or a relay, else "同步服务设置".
    QString title() const;
    QString note() const;
    bool canDismiss() const;

    // The close button: the sheet's flag goes false.
    void dismiss();
    // The sheet went away, however it went: the model opens a queued pairing code and empties
    // the setup key field.
    void sheetDismissed();

Q_SIGNALS:
    void changed();

private:
    ReceiverModel &m_model;
    PairingOperations &m_operations;
};

} // namespace wm
