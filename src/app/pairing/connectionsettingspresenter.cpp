/*
 * Reads the receiver model to title the sheet and to decide whether it may close, and hands close
 * actions on to the sheet state and the pairing operations. It forwards the model's configuration
 * and pairing-busy signals as `changed`; those are the two inputs title and canDismiss depend on.
 */
#include "app/pairing/connectionsettingspresenter.h"

#include "app/pairing/pairingoperations.h"
#include "core/localizedtext.h"
#include "receiver/receivermodel.h"
#include "receiver/screens/receiversheets.h"

namespace wm {

ConnectionSettingsPresenter::ConnectionSettingsPresenter(ReceiverModel &model,
                                                         ReceiverSheets &sheets,
                                                         PairingOperations &operations,
                                                         QObject *parent)
    : QObject(parent), m_model(model), m_sheets(sheets), m_operations(operations)
{
    connect(&m_model, &ReceiverModel::configurationChanged, this,
            &ConnectionSettingsPresenter::changed);
    connect(&m_model, &ReceiverModel::pairingBusyChanged, this,
            &ConnectionSettingsPresenter::changed);
}

QString ConnectionSettingsPresenter::title() const
{
    const auto &configuration = m_model.configuration();
    // The settings title needs both a configuration and its relay URL; a configuration without a
    // relay still gets the connect title.
    return configuration && configuration->relayURL ? tr8("同步服务设置") : tr8("连接公网服务");
}

QString ConnectionSettingsPresenter::note() const
{
    return tr8("保存后，在 iPhone 重新扫描更新后的配对码。\n现有内容与设备密钥会保留。");
}

bool ConnectionSettingsPresenter::canDismiss() const
{
    return !m_model.pairingBusy();
}

void ConnectionSettingsPresenter::dismiss()
{
    // While pairing is busy the request is dropped, not queued.
    if (canDismiss())
        m_sheets.setShowConnectionSettings(false);
}

void ConnectionSettingsPresenter::sheetDismissed()
{
    // Runs for every end of the enclosing dialog, through the connection made in
    // ConnectionSettingsView::showEvent, not only after dismiss().
    m_sheets.connectionSettingsClosed();
    m_operations.connectionSettingsDidDismiss();
}

} // namespace wm

#include "moc_connectionsettingspresenter.cpp"
