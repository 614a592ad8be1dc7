/*
 * Drives the first-run setup guide from the screen capture permission, the login item and the
 * receiver model, using the pairing operations for the relay switch. Its texts switch between a
 * plain welcome and a pending-screenshot flow, depending on whether a capture is waiting for
 * permission. It forwards the three sources' change signals as `changed`. The guide ends through
 * the finish callback it was given or, without one, by asking to be dismissed.
 */
#include "app/pairing/macsetupguidepresenter.h"

#include "app/pairing/loginitemaccess.h"
#include "app/pairing/pairingoperations.h"
#include "app/pairing/screencapturepermission.h"
#include "core/localizedtext.h"
#include "receiver/receivermodel.h"

namespace wm {

MacSetupGuidePresenter::MacSetupGuidePresenter(Neighbours neighbours,
                                               std::function<void()> onFinish, QObject *parent)
    : QObject(parent), m_n(neighbours), m_onFinish(std::move(onFinish))
{
    connect(m_n.screenCapture, &ScreenCapturePermission::changed, this,
            &MacSetupGuidePresenter::changed);
    connect(m_n.loginItem, &LoginItemAccess::changed, this, &MacSetupGuidePresenter::changed);
    connect(m_n.model, &ReceiverModel::clipboardRecordingEnabledChanged, this,
            &MacSetupGuidePresenter::changed);
}

bool MacSetupGuidePresenter::capturePending() const
{
    return m_n.screenCapture->hasPendingCapture();
}

QString MacSetupGuidePresenter::title() const
{
    return capturePending() ? tr8("继续你的截图") : tr8("准备好，即刻接力");
}

QString MacSetupGuidePresenter::subtitle() const
{
    return capturePending() ? tr8("授权后，回到这里开始截图。") : tr8("按你的习惯，设置这台 Mac。");
}

QString MacSetupGuidePresenter::expiredMessage() const
{
    return tr8("这次截图请求已过期，请重新选择截图。");
}

QString MacSetupGuidePresenter::primaryTitle() const
{
    if (!capturePending())
        return tr8("开始使用");
    // With a capture waiting, the button offers to continue once access is granted and asks for
    // access otherwise; for example, pending and not granted gives the request title.
    return screenCaptureGranted() ? tr8("继续截图") : tr8("允许截图");
}

QString MacSetupGuidePresenter::primarySymbol() const
{
    return capturePending() ? QStringLiteral("camera") : QStringLiteral("arrow.right");
}

QString MacSetupGuidePresenter::laterTitle() const
{
    return tr8("稍后设置");
}

MacSetupGuidePresenter::Step MacSetupGuidePresenter::screenCaptureStep() const
{
    return {QStringLiteral("viewfinder"), tr8("屏幕截图"),
            tr8("只在你主动截图时使用屏幕录制权限。"), screenCaptureGranted(),
            m_n.screenCapture->statusText()};
}

MacSetupGuidePresenter::Step MacSetupGuidePresenter::loginItemStep() const
{
    // A login item error, if there is one, replaces the step's status line.
    const auto error = m_n.loginItem->error();
    return {QStringLiteral("power"), tr8("登录时启动"), tr8("登录 Mac 后随时待命，无需每次打开。"),
            m_n.loginItem->isEnabled(), error ? *error : m_n.loginItem->statusText()};
}

MacSetupGuidePresenter::Step MacSetupGuidePresenter::instantRelayStep() const
{
    return {QStringLiteral("arrow.left.arrow.right"), tr8("即时接力"),
            tr8("新的轻量复制自动发送到已配对设备。"), m_n.model->clipboardRecordingEnabled(),
            tr8("手机打开 Wrenmantle，即可接收。")};
}

bool MacSetupGuidePresenter::screenCaptureGranted() const
{
    return m_n.screenCapture->granted();
}
bool MacSetupGuidePresenter::screenCaptureSettingsShown() const
{
    return m_n.screenCapture->hasSystemSettings();
}

bool MacSetupGuidePresenter::loginItemBusy() const
{
    return m_n.loginItem->busy();
}
bool MacSetupGuidePresenter::loginItemAwaitingApproval() const
{
    return m_n.loginItem->isAwaitingApproval();
}

QString MacSetupGuidePresenter::loginItemSwitchTitle() const
{
    return m_n.loginItem->isEnabled() ? tr8("停用") : tr8("开启");
}

QString MacSetupGuidePresenter::instantRelaySwitchTitle() const
{
    return m_n.model->clipboardRecordingEnabled() ? tr8("停用") : tr8("开启");
}

void MacSetupGuidePresenter::refreshPass()
{
    // Refreshes only the screen capture and login item sources; the relay step is read from the
    // model as it stands.
    m_n.screenCapture->refresh();
    m_n.loginItem->refresh();
}

void MacSetupGuidePresenter::finish()
{
    // A callback, when given, takes the place of the dismiss request; only one of the two happens.
    if (m_onFinish)
        m_onFinish();
    else
        Q_EMIT dismissRequested();
}

void MacSetupGuidePresenter::primary()
{
    // The capture state is read before and after a refresh. If a capture was pending and the
    // refresh ended it, the request has expired: only the expired flag is set, and the guide stays
    // open.
    const bool wasPending = capturePending();
    m_n.screenCapture->refresh();
    const bool pending = capturePending();
    if (wasPending && !pending) {
        m_captureExpired = true;
        Q_EMIT changed();
        return;
    }
    // No capture is waiting, so the guide completes: any capture state is cleared and the login
    // suggestion is dismissed first.
    if (!pending) {
        m_n.screenCapture->clearPendingCapture();
        m_n.loginItem->dismissSuggestion();
        finish();
        return;
    }
    // Access is granted, so finish runs before resumePendingCapture and the guide has ended when
    // the capture picks up again.
    if (screenCaptureGranted()) {
        m_n.loginItem->dismissSuggestion();
        finish();
        m_n.screenCapture->resumePendingCapture();
        return;
    }
    // Still not granted: access is requested and the guide stays open; the next press checks again
    // after a refresh.
    m_n.screenCapture->requestAccess();
}

void MacSetupGuidePresenter::later()
{
    // The same teardown as finishing without a pending capture, except that a waiting capture is
    // dropped rather than resumed.
    m_n.screenCapture->clearPendingCapture();
    m_n.loginItem->dismissSuggestion();
    finish();
}

void MacSetupGuidePresenter::openScreenCaptureSettings()
{
    m_n.screenCapture->openSystemSettings();
}
void MacSetupGuidePresenter::requestScreenCapture()
{
    m_n.screenCapture->requestAccess();
}

void MacSetupGuidePresenter::toggleLoginItem()
{
    // Ignored while a login item change runs, so a double click cannot flip it straight back.
    if (m_n.loginItem->busy())
        return;
    m_n.loginItem->setEnabled(!m_n.loginItem->isEnabled());
}

void MacSetupGuidePresenter::openLoginItemSettings()
{
    m_n.loginItem->openSystemSettings();
}

void MacSetupGuidePresenter::toggleInstantRelay()
{
    // Goes through PairingOperations rather than the model; the switch updates when the model
    // emits clipboardRecordingEnabledChanged, which is forwarded as `changed`.
    m_n.operations->setClipboardRecording(!m_n.model->clipboardRecordingEnabled());
}

} // namespace wm

#include "moc_macsetupguidepresenter.cpp"

// The moc output of this folder's interface header(s) with no source of their own.
#include "moc_loginitemaccess.cpp"

#include "moc_screencapturepermission.cpp"
