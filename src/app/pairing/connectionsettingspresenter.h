#pragma once

#include <QObject>
#include <QString>

namespace wm {

class PairingOperations;
class ReceiverModel;
class ReceiverSheets;

// The connection settings sheet around the relay form: its title, the note on what saving
// means for the phone, and whether it may be closed (not while a connection is being set up).
// Emits `changed` after the title or the closability may have changed.
class ConnectionSettingsPresenter : public QObject {
    Q_OBJECT
public:
    ConnectionSettingsPresenter(ReceiverModel &model, ReceiverSheets &sheets,
                                PairingOperations &operations, QObject *parent = nullptr);

    // "连接公网服务" without a pairing or a relay, else "同步服务设置".
    QString title() const;
    QString note() const;
    bool canDismiss() const;

    // The close button: the sheet's flag goes false.
    void dismiss();
    // The sheet went away, however it went: a queued pairing code opens and the model empties
    // the setup key field.
    void sheetDismissed();

Q_SIGNALS:
    void changed();

private:
    ReceiverModel &m_model;
    ReceiverSheets &m_sheets;
    PairingOperations &m_operations;
};

} // namespace wm
