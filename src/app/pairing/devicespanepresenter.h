#pragma once

#include <QObject>
#include <QString>

namespace wm {

class ReceiverModel;
class ReceiverSheets;

// The devices section of a paired computer: which machine receives the clips, the receiver's
// one-line status, and the ways on (the pairing code sheet, the settings section). Keeps no
// state; emits `changed` after the pairing or the status may have changed.
class DevicesPanePresenter : public QObject {
    Q_OBJECT
public:
    DevicesPanePresenter(ReceiverModel &model, ReceiverSheets &sheets, QObject *parent = nullptr);

    QString title() const;
    QString subtitle() const;
    QString pairButtonTitle() const;
    QString receivingLabel() const;
    // The name this computer was paired under, verbatim; "此 Mac" without a pairing.
    QString receiverName() const;
    QString statusText() const;
    QString badge() const;
    QString manageTitle() const;

    // Opens the pairing code sheet (also when a pairing exists).
    void pair();
    // Switches the window to the settings section; no sheet.
    void manage();

Q_SIGNALS:
    void changed();

private:
    ReceiverModel &m_model;
    ReceiverSheets &m_sheets;
};

} // namespace wm
