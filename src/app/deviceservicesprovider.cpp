/*
 * Hands a selection from another program to the receiver model's send. Failures are reported both
 * as the returned message and as errors on the model.
 */
#include "app/deviceservicesprovider.h"

#include "app/sendtodevicesrequest.h"
#include "core/errordescription.h"
#include "receiver/receivermodel.h"

namespace wm {

ReceiverDeviceServices::ReceiverDeviceServices(ReceiverModel &model,
                                               std::function<void()> showWindow)
    : m_model(&model), m_showWindow(std::move(showWindow))
{}

std::optional<QString> ReceiverDeviceServices::sendToMyDevices(const SendToDevicesRequest &request)
{
    // m_model is a QPointer, so once the model is destroyed both overloads do nothing and report
    // no error.
    if (!m_model)
        return std::nullopt;
    try {
        // Unpaired, the model refuses before anything is read: the files are not even looked at.
        const BundlePasteboard selection(m_model->isPaired() ? request.bundle()
                                                             : PasteboardBundle());
        return sendToMyDevices(selection);
    } catch (const std::exception &error) {
        return fail(error);
    }
}

std::optional<QString> ReceiverDeviceServices::sendToMyDevices(const Pasteboard &pasteboard)
{
    if (!m_model)
        return std::nullopt;
    ReceiverModel &model = *m_model;
    try {
        // The window comes up only when send returns true; a send that throws goes to fail
        // instead.
        if (model.send(pasteboard) && m_showWindow)
            m_showWindow();
        return std::nullopt;
    } catch (const std::exception &error) {
        return fail(error);
    }
}

std::optional<QString> ReceiverDeviceServices::fail(const std::exception &error)
{
    const QString message = errorDescription(error);
    ReceiverModel &model = *m_model;
    model.setError(message);
    model.setSendError(message);
    // Both error texts are set before the window is shown, so the sheet or section it opens on
    // already carries the message.
    if (model.isPaired())
        model.setShowDeviceSend(true);
    else
        model.setSection(QStringLiteral("设备"));
    if (m_showWindow)
        m_showWindow();
    return message;
}

} // namespace wm
