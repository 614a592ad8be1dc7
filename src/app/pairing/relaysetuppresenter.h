#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace wm {

class PairingOperations;
class ReceiverModel;
class SharingAccountAccess;

// The relay connection form: the hosted sync service (with account sign-in) or a self-hosted
// HTTPS relay with its pairing-creation key, and pairing for nearby devices only. The address
// and the key live in the receiver model; the form keeps only which section is open, whether
// the account sheet is shown and whether closing it starts the connection. Emits `changed`
// after anything it shows may have changed.
class RelaySetupPresenter : public QObject {
    Q_OBJECT
public:
    RelaySetupPresenter(ReceiverModel &model, PairingOperations &operations,
                        SharingAccountAccess &account, bool initialSetup,
                        QObject *parent = nullptr);

    bool initialSetup() const { return m_initialSetup; }

    // ---- derived --------------------------------------------------------------------------------
    // The model's address text trimmed of white space and line breaks at both ends.
    QString typedAddress() const;
    bool hostedSelected() const;
    bool isUpdatingHostedPairing() const;
    bool requiresSignIn() const;
    bool busy() const;

    // ---- what the form shows --------------------------------------------------------------------
    QString relayURLText() const;
    void setRelayURLText(const QString &text);
    QString setupToken() const;
    void setSetupToken(const QString &text);
    QString addressPlaceholder() const;
    std::optional<QString> error() const;

    QString accountStatusText() const;
    QString accountButtonTitle() const;
    QString primaryTitle() const;
    bool showsProgress() const;
    qreal primaryOpacity() const { return busy() ? 0.6 : 1.0; }
    // Account button, the self-hosted section, the primary and the nearby buttons.
    bool controlsEnabled() const { return !busy(); }
    bool useHostedEnabled() const { return !busy() && !hostedSelected(); }
    bool showsNearbyButton() const { return m_initialSetup; }

    bool advanced() const { return m_advanced; }
    void setAdvanced(bool open);
    bool accountPresented() const { return m_accountPresented; }
    bool connectAfterSignIn() const { return m_connectAfterSignIn; }

    // ---- actions --------------------------------------------------------------------------------
    // Each time the form comes into view: opens the self-hosted section for a self-hosted
    // address and refreshes the account configuration.
    void appeared();
    void connect();
    void connectNearbyFirst();
    void useHostedService();
    void showAccount();
    // The account sheet closed, however it closed.
    void accountSheetDismissed();

Q_SIGNALS:
    void changed();
    void accountPresentedChanged();

private:
    void setAccountPresented(bool shown);
    void startConnection(bool localOnly);

    ReceiverModel &m_model;
    PairingOperations &m_operations;
    SharingAccountAccess &m_account;
    bool m_initialSetup;
    bool m_advanced = false;
    bool m_accountPresented = false;
    bool m_connectAfterSignIn = false;
};

} // namespace wm
