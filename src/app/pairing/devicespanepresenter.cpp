/*
 * Supplies the devices pane's fixed texts, the receiver name and status read from the receiver
 * model, and two actions: opening the pairing sheet and switching section. Six model signals are
 * forwarded as one `changed`, so a view refreshes on any of them.
 */
#include "app/pairing/devicespanepresenter.h"

#include "core/localizedtext.h"
#include "receiver/receivermodel.h"
#include "receiver/screens/receiversheets.h"

namespace wm {

DevicesPanePresenter::DevicesPanePresenter(ReceiverModel &model, ReceiverSheets &sheets,
                                           QObject *parent)
    : QObject(parent), m_model(model), m_sheets(sheets)
{
    // Everything the status line is made of, the reading of the saved settings included.
    for (auto signal :
         {&ReceiverModel::loadingChanged, &ReceiverModel::configurationChanged,
          &ReceiverModel::pausedChanged, &ReceiverModel::localReadyChanged,
          &ReceiverModel::cloudReadyChanged, &ReceiverModel::clipboardRecordingEnabledChanged})
        connect(&m_model, signal, this, &DevicesPanePresenter::changed);
}

QString DevicesPanePresenter::title() const
{
    return tr8("你的设备");
}
QString DevicesPanePresenter::subtitle() const
{
    return tr8("配对会保存，日常无需再次扫码。");
}
QString DevicesPanePresenter::pairButtonTitle() const
{
    return tr8("连接 iPhone 或 iPad");
}
QString DevicesPanePresenter::receivingLabel() const
{
    return tr8("接收设备");
}

QString DevicesPanePresenter::receiverName() const
{
    const auto &configuration = m_model.configuration();
    // The fallback applies only when there is no configuration; a configuration's name is returned
    // even if it is empty.
    return configuration ? configuration->receiverName : tr8("此 Mac");
}

QString DevicesPanePresenter::statusText() const
{
    // The model's status text is resolved here, so the view sets only a plain string.
    return m_model.statusText().resolved();
}
QString DevicesPanePresenter::badge() const
{
    return tr8("此 Mac");
}
QString DevicesPanePresenter::manageTitle() const
{
    return tr8("管理连接与同步设置");
}

void DevicesPanePresenter::pair()
{
    // Only raises the sheet flag; whether a pairing already exists is not checked.
    m_sheets.setShowPairing(true);
}
void DevicesPanePresenter::manage()
{
    // The section is chosen by this literal display name.
    m_model.setSection(QStringLiteral("设置"));
}

} // namespace wm

#include "moc_devicespanepresenter.cpp"
