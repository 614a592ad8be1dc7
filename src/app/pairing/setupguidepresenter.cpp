/*
 * Drives the first-run guide from three neighbours: the screen-capture permission, login autostart
 * and the model's clipboard recording. Each neighbour's change signal is relayed as changed. Texts
 * and step rows are computed on every call, and while a capture is held back the title, subtitle
 * and primary button switch to resuming it. Finishing calls the onFinish callback when one was
 * given and otherwise emits dismissRequested.
 */
#include "app/pairing/setupguidepresenter.h"

#include "app/pairing/autostartaccess.h"
#include "app/pairing/pairingoperations.h"
#include "app/pairing/screencapturepermission.h"
#include "core/localizedtext.h"
#include "receiver/receivermodel.h"

namespace wm {

SetupGuidePresenter::SetupGuidePresenter(Neighbours neighbours,
                                               std::function<void()> onFinish, QObject *parent)
    : QObject(parent), m_n(neighbours), m_onFinish(std::move(onFinish))
{
    // The Neighbours pointers are dereferenced without checks here and throughout, so each must be
    // set.
    connect(m_n.screenCapture, &ScreenCapturePermission::changed, this,
            &SetupGuidePresenter::changed);
    connect(m_n.autostart, &AutostartAccess::changed, this, &SetupGuidePresenter::changed);
    connect(m_n.model, &ReceiverModel::clipboardRecordingEnabledChanged, this,
            &SetupGuidePresenter::changed);
}

bool SetupGuidePresenter::capturePending() const
{
    return m_n.screenCapture->hasPendingCapture();
}

QString SetupGuidePresenter::title() const
{
    return capturePending() ? tr8("继续你的截图") : tr8("准备好，即刻接力");
}

QString SetupGuidePresenter::subtitle() const
{
    return capturePending() ? tr8("授权后，回到这里开始截图。") : tr8("按你的习惯，设置这台 Mac。");
}

QString SetupGuidePresenter::expiredMessage() const
{
    return tr8("这次截图请求已过期，请重新选择截图。");
}

QString SetupGuidePresenter::primaryTitle() const
{
    if (!capturePending())
        return tr8("开始使用");
    // With a capture pending, the button offers to continue once access is granted and to allow it
    // before then.
    return screenCaptureGranted() ? tr8("继续截图") : tr8("允许截图");
}

QString SetupGuidePresenter::primarySymbol() const
{
    return capturePending() ? QStringLiteral("camera") : QStringLiteral("arrow.right");
}

QString SetupGuidePresenter::laterTitle() const
{
    return tr8("稍后设置");
}

SetupGuidePresenter::Step SetupGuidePresenter::screenCaptureStep() const
{
    return {QStringLiteral("viewfinder"), tr8("屏幕截图"),
            tr8("只在你主动截图时使用屏幕录制权限。"), screenCaptureGranted(),
            m_n.screenCapture->statusText()};
}

SetupGuidePresenter::Step SetupGuidePresenter::autostartStep() const
{
    // An autostart error, when present, replaces the usual status line in the step.
    const auto error = m_n.autostart->error();
    return {QStringLiteral("power"), tr8("登录时启动"), tr8("登录 Mac 后随时待命，无需每次打开。"),
            m_n.autostart->isEnabled(), error ? *error : m_n.autostart->statusText()};
}

SetupGuidePresenter::Step SetupGuidePresenter::instantRelayStep() const
{
    return {QStringLiteral("arrow.left.arrow.right"), tr8("即时接力"),
            tr8("新的轻量复制自动发送到已配对设备。"), m_n.model->clipboardRecordingEnabled(),
            tr8("手机打开 Wrenmantle，即可接收。")};
}

bool SetupGuidePresenter::screenCaptureGranted() const
{
    return m_n.screenCapture->granted();
}
bool SetupGuidePresenter::screenCaptureSettingsShown() const
{
    return m_n.screenCapture->hasSystemSettings();
}

bool SetupGuidePresenter::autostartBusy() const
{
    return m_n.autostart->busy();
}
bool SetupGuidePresenter::autostartAwaitingApproval() const
{
    return m_n.autostart->isAwaitingApproval();
}

QString SetupGuidePresenter::autostartSwitchTitle() const
{
    return m_n.autostart->isEnabled() ? tr8("停用") : tr8("开启");
}

QString SetupGuidePresenter::instantRelaySwitchTitle() const
{
    return m_n.model->clipboardRecordingEnabled() ? tr8("停用") : tr8("开启");
}

void SetupGuidePresenter::refreshPass()
{
    // Any resulting changes reach the guide through the signals connected in the constructor.
    m_n.screenCapture->refresh();
    m_n.autostart->refresh();
}

void SetupGuidePresenter::finish()
{
    if (m_onFinish)
        m_onFinish();
    else
        Q_EMIT dismissRequested();
}

void SetupGuidePresenter::primary()
{
    // Checked before and after refresh so a capture that expired meanwhile is noticed. For
    // example, pending before and dropped by refresh gives wasPending true and pending false, so
    // the guide marks it expired and stays open instead of finishing.
    const bool wasPending = capturePending();
    m_n.screenCapture->refresh();
    const bool pending = capturePending();
    if (wasPending && !pending) {
        m_captureExpired = true;
        Q_EMIT changed();
        return;
    }
    // Nothing is held back, so the guide ends the same way later() does.
    if (!pending) {
        m_n.screenCapture->clearPendingCapture();
        m_n.autostart->dismissSuggestion();
        finish();
        return;
    }
    // Once granted, the guide finishes first and then the held-back capture is resumed.
    if (screenCaptureGranted()) {
        m_n.autostart->dismissSuggestion();
        finish();
        m_n.screenCapture->resumePendingCapture();
        return;
    }
    // Pending but not yet granted: the guide asks for access and stays open, and the permission's
    // changed signal switches the button to continue once access is given.
    m_n.screenCapture->requestAccess();
}

void SetupGuidePresenter::later()
{
    // Skipping gives up any held-back capture and the autostart suggestion before finishing.
    m_n.screenCapture->clearPendingCapture();
    m_n.autostart->dismissSuggestion();
    finish();
}

void SetupGuidePresenter::openScreenCaptureSettings()
{
    m_n.screenCapture->openSystemSettings();
}
void SetupGuidePresenter::requestScreenCapture()
{
    m_n.screenCapture->requestAccess();
}

void SetupGuidePresenter::toggleAutostart()
{
    // Ignored while an earlier change is still in progress, so two toggles cannot overlap.
    if (m_n.autostart->busy())
        return;
    m_n.autostart->setEnabled(!m_n.autostart->isEnabled());
}

void SetupGuidePresenter::openAutostartSettings()
{
    m_n.autostart->openSystemSettings();
}

void SetupGuidePresenter::toggleInstantRelay()
{
    // Goes through PairingOperations rather than the model directly; the new state comes back
    // through clipboardRecordingEnabledChanged.
    m_n.operations->setClipboardRecording(!m_n.model->clipboardRecordingEnabled());
}

} // namespace wm

#include "moc_setupguidepresenter.cpp"

// The moc output of this folder's interface header(s) with no source of their own.
#include "moc_autostartaccess.cpp"

#include "moc_screencapturepermission.cpp"
