#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace wm {

class RelaySetupPresenter;
class SharingAccountAccess;

namespace PairingWidgets {
class FilledButton;
}

// The relay connection form: the hosted service block with its account row, the collapsible
// self-hosted section (address, pairing-creation key, "use the hosted service"), the model's
// error in red, the primary connect button and, for the first connection, "先连接附近设备".
// The account sheet is a window-modal dialog showing the account screen.
class RelaySetupForm : public QWidget {
    Q_OBJECT
public:
    RelaySetupForm(RelaySetupPresenter &presenter, SharingAccountAccess &account,
                   QWidget *parent = nullptr);

    QWidget *hostedBlock() const { return m_hosted; }
    QPushButton *accountButton() const { return m_accountButton; }
    QToolButton *advancedToggle() const { return m_advancedToggle; }
    QWidget *advancedSection() const { return m_advancedSection; }
    QLineEdit *addressField() const { return m_address; }
    QLineEdit *keyField() const { return m_key; }
    QPushButton *useHostedButton() const { return m_useHosted; }
    QLabel *errorLabel() const { return m_error; }
    PairingWidgets::FilledButton *primaryButton() const { return m_primary; }
    QPushButton *nearbyButton() const { return m_nearby; }
    QDialog *accountSheet() const { return m_accountSheet; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void presentAccount();

    RelaySetupPresenter &m_presenter;
    SharingAccountAccess &m_account;
    QWidget *m_hosted;
    QLabel *m_accountStatus;
    QPushButton *m_accountButton;
    QToolButton *m_advancedToggle;
    QWidget *m_advancedSection;
    QLineEdit *m_address;
    QWidget *m_keyBlock;
    QLineEdit *m_key;
    QPushButton *m_useHosted;
    QLabel *m_error;
    PairingWidgets::FilledButton *m_primary;
    QPushButton *m_nearby;
    QList<QLabel *> m_toned;
    QPointer<QDialog> m_accountSheet;
};

} // namespace wm
