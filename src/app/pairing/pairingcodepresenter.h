#pragma once

#include <QImage>
#include <QObject>
#include <QString>

namespace wm {

class PairingOperations;
class ReceiverModel;
class ReceiverSheets;

// The pairing code sheet: the current pairing's link as a QR code for the phone to scan, a
// button that copies the same link, and the two ways to close. Made afresh for every
// presentation, so the copy feedback starts over each time. Emits `changed` after the pairing
// or the copy state changed.
class PairingCodePresenter : public QObject {
    Q_OBJECT
public:
    PairingCodePresenter(ReceiverModel &model, ReceiverSheets &sheets,
                         PairingOperations &operations, QObject *parent = nullptr);

    // The pairing link; empty without a pairing.
    QString link() const;
    // Made on every call from the current pairing; null without a pairing or when encoding
    // fails, and the sheet then leaves the image out.
    QImage codeImage() const;

    bool copied() const { return m_copied; }
    QString title() const;
    QString instructions() const;
    QString copyTitle() const;
    QString note() const;
    QString doneTitle() const;

    // Copies the link (nothing without a pairing) and switches the button's title for good.
    void copy();
    // The close and done buttons: the sheet goes away.
    void dismiss();

Q_SIGNALS:
    void changed();

private:
    ReceiverModel &m_model;
    ReceiverSheets &m_sheets;
    PairingOperations &m_operations;
    bool m_copied = false;
};

} // namespace wm
