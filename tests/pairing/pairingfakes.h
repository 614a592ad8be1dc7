/*
 * Test doubles for the pairing screens' dependencies. Each fake records the calls it receives as
 * short strings in a shared CallLog, and exposes public fields that a test sets to choose what the
 * screens read back. Calls such as set, holdBack, setGranted, dismissSuggestion and publish emit
 * changed, so presenters listening to the interface re-read their state. Plain field writes emit
 * nothing, so a presenter only sees them when it next queries the fake or when publish runs.
 * FakePairingOperations also pushes the clipboard-recording switch into the ReceiverModel, so
 * screens that watch the model see it flip. Every fake holds references to its log (and model),
 * which must outlive it.
 */
#pragma once

#include "app/pairing/autostartaccess.h"
#include "app/pairing/pairingoperations.h"
#include "app/pairing/screencapturepermission.h"
#include "app/pairing/sharingaccountaccess.h"
#include "core/localizedtext.h"
#include "receiver/receivermodel.h"
#include "support/receivermodeltestaccess.h"

#include <QDateTime>
#include <QStringList>
#include <QWidget>
#include <optional>

namespace wm::test {

// Records every call in `calls` (in order), so tests can check what ran and in which order.
class CallLog {
public:
    // Each entry is the formatted call text, such as "login.setEnabled(1)". Tests compare the
    // whole list, so any extra or reordered call fails them.
    QStringList calls;
    void note(const QString &call) { calls.append(call); }
};

// The model operations the screens run, recorded; the recording switch is applied to the model
// so the screens see it flip.
class FakePairingOperations : public PairingOperations {
public:
    explicit FakePairingOperations(ReceiverModel &model, CallLog &log) : m_model(model), m_log(log)
    {}
    void copyPairingLink() override { m_log.note(QStringLiteral("copyPairingLink")); }
    // The coroutine finishes without suspending and without touching the model; only the requested
    // mode is logged.
    QCoro::Task<> connectRelay(bool localOnly) override
    {
        m_log.note(localOnly ? QStringLiteral("connectRelay(local)")
                             : QStringLiteral("connectRelay(relay)"));
        co_return;
    }
    void connectionSettingsDidDismiss() override
    {
        m_log.note(QStringLiteral("connectionSettingsDidDismiss"));
    }
    void setClipboardRecording(bool on) override
    {
        // arg formats the bool as a number, so on=true logs "setClipboardRecording(1)".
        m_log.note(QStringLiteral("setClipboardRecording(%1)").arg(on));
        // The model's own state is changed, so screens that observe the model rather than this
        // fake pick up the new value.
        ReceiverModelTestAccess(m_model).setClipboardRecordingEnabled(on);
    }

private:
    ReceiverModel &m_model;
    CallLog &m_log;
};

// Account state comes from the public fields. bindingLinked is always false, and makeAccountView
// returns an empty placeholder.
class FakeSharingAccount : public SharingAccountAccess {
public:
    explicit FakeSharingAccount(CallLog &log) : m_log(log) {}
    bool hasFirebaseSession() const override { return signedIn; }
    std::optional<QString> bindingEmail() const override { return email; }
    bool bindingLinked() const override { return false; }
    bool isBusy() const override { return busy; }
    void startReauthentication() override { m_log.note(QStringLiteral("startReauthentication")); }
    QCoro::Task<> refreshConfiguration() override
    {
        m_log.note(QStringLiteral("refreshConfiguration"));
        co_return;
    }
    // The widget gets parent as its Qt parent, so it is deleted with that parent; a null parent
    // leaves ownership with the caller.
    QWidget *makeAccountView(QWidget *parent) override { return new QWidget(parent); }
    // Changes both flags and emits changed once. busyNow defaults to false, so set(true) also
    // clears an earlier busy state.
    void set(bool signedInNow, bool busyNow = false)
    {
        signedIn = signedInNow;
        busy = busyNow;
        Q_EMIT changed();
    }

    bool signedIn = false;
    bool busy = false;
    // Unset by default, so bindingEmail reports no address until a test assigns one.
    std::optional<QString> email;

private:
    CallLog &m_log;
};

// The permission with a capture held back at `pendingSince`; a refresh drops a capture older
// than 600 s (or dated in the future) by the fake clock `now`, as the real controller does.
class FakeScreenCapturePermission : public ScreenCapturePermission {
public:
    explicit FakeScreenCapturePermission(CallLog &log) : m_log(log) {}
    bool granted() const override { return m_granted; }
    QString statusText() const override
    {
        return m_granted ? QStringLiteral("已允许截图")
                         : QStringLiteral("截取窗口或屏幕时需要授权。");
    }
    bool hasPendingCapture() const override { return m_pending; }
    // Copies the system grant into the shown state, then expires the held capture. A capture held
    // 600 s before now stays; one held 601 s before, or 1 s after now, is dropped.
    void refresh() override
    {
        m_log.note(QStringLiteral("capture.refresh"));
        m_granted = grantedInSystem;
        if (m_pending && (pendingSince.secsTo(now) > 600 || pendingSince > now))
            m_pending = false;
        Q_EMIT changed();
    }
    void requestAccess() override { m_log.note(QStringLiteral("capture.requestAccess")); }
    void openSystemSettings() override { m_log.note(QStringLiteral("capture.openSystemSettings")); }
    bool hasSystemSettings() const override { return systemSettings; }
    // Resume and clear both only drop the pending flag; they differ only in the log entry they
    // write.
    void resumePendingCapture() override
    {
        m_log.note(QStringLiteral("capture.resume"));
        m_pending = false;
    }
    void clearPendingCapture() override
    {
        m_log.note(QStringLiteral("capture.clear"));
        m_pending = false;
    }

    // False for a desktop without a settings page for the permission.
    bool systemSettings = true;

    // Marks a capture pending without checking its age. The age rule only runs in refresh, so a
    // stale capture still reports pending until then.
    void holdBack(const QDateTime &at)
    {
        m_pending = true;
        pendingSince = at;
        Q_EMIT changed();
    }
    // Sets the system value and the shown value together, unlike refresh, which copies one to the
    // other. Writing grantedInSystem alone models a change that is only reported after refresh.
    void setGranted(bool on)
    {
        grantedInSystem = on;
        m_granted = on;
        Q_EMIT changed();
    }

    // A fixed clock, so the age check does not depend on real time; refresh is its only reader
    // here.
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    QDateTime pendingSince;
    bool grantedInSystem = false;

private:
    CallLog &m_log;
    bool m_granted = false;
    bool m_pending = false;
};

// setEnabled and refresh only log. They change no field, so the reported state stays exactly as
// the test set it.
class FakeAutostart : public AutostartAccess {
public:
    explicit FakeAutostart(CallLog &log) : m_log(log) {}
    bool isEnabled() const override { return enabled; }
    bool isAwaitingApproval() const override { return awaitingApproval; }
    bool busy() const override { return busyNow; }
    std::optional<QString> error() const override { return failure; }
    QString statusText() const override
    {
        // Resolved as the real controller resolves it, so screens show it in their language.
        return enabled ? tr8("登录时自动打开 Wrenmantle") : tr8("登录时不自动启动");
    }
    bool shouldSuggest() const override { return suggest; }
    void refresh() override { m_log.note(QStringLiteral("login.refresh")); }
    void setEnabled(bool on) override
    {
        m_log.note(QStringLiteral("login.setEnabled(%1)").arg(on));
    }
    void openSystemSettings() override { m_log.note(QStringLiteral("login.openSystemSettings")); }
    void dismissSuggestion() override
    {
        m_log.note(QStringLiteral("login.dismissSuggestion"));
        suggest = false;
        Q_EMIT changed();
    }
    // Announces field writes made after a presenter was built.
    void publish() { Q_EMIT changed(); }

    bool enabled = false;
    bool awaitingApproval = false;
    bool busyNow = false;
    // Starts true, so shouldSuggest reports a suggestion until dismissSuggestion clears it.
    bool suggest = true;
    std::optional<QString> failure;

private:
    CallLog &m_log;
};

} // namespace wm::test
