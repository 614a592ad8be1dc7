#pragma once

#include "app/appneighbours.h"

#include <QPointer>
#include <functional>

namespace wm {

class Pasteboard;
class ReceiverModel;

// Sends a selection from another program to the paired device through the one receiver model:
// files show the main window with the device send sheet, a clip goes out without a window, and
// a failure is published as the model's error and send error, then the window comes up on the
// device send sheet (paired) or the devices section (not paired).
class ReceiverDeviceServices : public DeviceServicesProvider {
public:
    ReceiverDeviceServices(ReceiverModel &model, std::function<void()> showWindow);

    std::optional<QString> sendToMyDevices(const SendToDevicesRequest &request) override;
    // The selection on `pasteboard`.
    std::optional<QString> sendToMyDevices(const Pasteboard &pasteboard);

private:
    std::optional<QString> fail(const std::exception &error);

    QPointer<ReceiverModel> m_model;
    std::function<void()> m_showWindow;
};

} // namespace wm
