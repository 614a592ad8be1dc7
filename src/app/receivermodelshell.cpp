/*
 * Adapts the receiver model to the ShellReceiver interface. Each call forwards to the model, and
 * the status text is resolved to a plain string on the way. Twelve of the model's change signals
 * are relayed as the single changed signal, so listeners re-read all values on any of them.
 */
#include "app/receivermodelshell.h"

#include "core/localizedtext.h"
#include "receiver/receivermodel.h"

namespace wm {

ReceiverModelShell::ReceiverModelShell(ReceiverModel &model, QObject *parent)
    : ShellReceiver(parent), m_model(model)
{
    // Nothing is coalesced: several model changes in a row reach listeners as several changed
    // signals.
    const auto relay = [this] { Q_EMIT changed(); };
    for (auto signal : {&ReceiverModel::pausedChanged, &ReceiverModel::configurationChanged,
                        &ReceiverModel::clipsChanged, &ReceiverModel::sendStatusChanged,
                        &ReceiverModel::clipboardRecordingEnabledChanged,
                        &ReceiverModel::sectionChanged, &ReceiverModel::showDeviceSendChanged,
                        &ReceiverModel::errorChanged, &ReceiverModel::sendErrorChanged,
                        &ReceiverModel::localReadyChanged, &ReceiverModel::cloudReadyChanged,
                        &ReceiverModel::loadingChanged})
        connect(&m_model, signal, this, relay);
}

bool ReceiverModelShell::paused() const
{
    return m_model.paused();
}
bool ReceiverModelShell::isPaired() const
{
    return m_model.isPaired();
}
QList<ReceivedClip> ReceiverModelShell::clips() const
{
    return m_model.clips();
}
QString ReceiverModelShell::statusText() const
{
    // The model's status is localized text; resolved() gives the string the shell hands out.
    return m_model.statusText().resolved();
}
QString ReceiverModelShell::sendStatus() const
{
    return m_model.sendStatus();
}
bool ReceiverModelShell::clipboardRecordingEnabled() const
{
    return m_model.clipboardRecordingEnabled();
}
QString ReceiverModelShell::section() const
{
    return m_model.section();
}
void ReceiverModelShell::setSection(const QString &section)
{
    m_model.setSection(section);
}
bool ReceiverModelShell::loading() const
{
    return m_model.loading();
}
bool ReceiverModelShell::showDeviceSend() const
{
    return m_model.showDeviceSend();
}
void ReceiverModelShell::setShowDeviceSend(bool show)
{
    m_model.setShowDeviceSend(show);
}
std::optional<QString> ReceiverModelShell::error() const
{
    return m_model.error();
}
std::optional<QString> ReceiverModelShell::sendError() const
{
    return m_model.sendError();
}
void ReceiverModelShell::togglePaused()
{
    m_model.togglePaused();
}

void ReceiverModelShell::copy(const ReceivedClip &clip)
{
    m_model.copy(clip);
}

void ReceiverModelShell::sendCurrentClipboard()
{
    m_model.sendCurrentClipboard();
}

void ReceiverModelShell::setClipboardRecording(bool on)
{
    m_model.setClipboardRecording(on);
}

void ReceiverModelShell::requestCacheMaintenance()
{
    // Forwards under another name: the shell requests maintenance and the model schedules it.
    m_model.scheduleCacheMaintenance();
}

QCoro::Task<> ReceiverModelShell::syncCloudHistory()
{
    // The model's call is made but not awaited, so this task completes as soon as that call
    // returns.
    m_model.syncCloudHistory();
    co_return;
}

} // namespace wm

#include "moc_receivermodelshell.cpp"
