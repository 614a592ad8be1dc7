#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace wm {

class AutostartAccess;
class PairingOperations;
class ReceiverModel;
class ScreenCapturePermission;

// The first-run setup guide: three step cards (screen capture, launch at login, instant relay)
// and the way on, which continues a capture held back for the screen-recording permission.
// The guide records nothing itself: finishing runs `onFinish` when there is one and otherwise
// asks its sheet to close (`dismissRequested`). Emits `changed` after anything it shows may
// have changed.
class SetupGuidePresenter : public QObject {
    Q_OBJECT
public:
    struct Neighbours {
        ReceiverModel *model = nullptr;                   // required
        PairingOperations *operations = nullptr;          // required
        ScreenCapturePermission *screenCapture = nullptr; // required
        AutostartAccess *autostart = nullptr;             // required
    };
    SetupGuidePresenter(Neighbours neighbours, std::function<void()> onFinish,
                           QObject *parent = nullptr);

    struct Step {
        QString symbol;
        QString title;
        QString explanation;
        bool done = false;
        QString stateLine;
    };

    bool capturePending() const;
    bool captureExpired() const { return m_captureExpired; }

    QString title() const;
    QString subtitle() const;
    QString expiredMessage() const;
    QString primaryTitle() const;
    QString primarySymbol() const;
    QString laterTitle() const;

    Step screenCaptureStep() const;
    Step autostartStep() const;
    Step instantRelayStep() const;

    // Screen capture controls: "查看设置" when granted, else "系统设置" and "允许截图".
    bool screenCaptureGranted() const;
    // "查看设置" and "系统设置" only where there is a settings page to open.
    bool screenCaptureSettingsShown() const;
    // Launch at login controls.
    bool autostartBusy() const;
    bool autostartAwaitingApproval() const;
    QString autostartSwitchTitle() const;
    QString instantRelaySwitchTitle() const;

    // ---- actions --------------------------------------------------------------------------------
    // The guide came on screen, or the application became active: both refreshes, in order.
    void refreshPass();
    void primary();
    void later();
    void openScreenCaptureSettings();
    void requestScreenCapture();
    void toggleAutostart();
    void openAutostartSettings();
    void toggleInstantRelay();

Q_SIGNALS:
    void changed();
    // Finishing without an `onFinish`: the sheet that shows the guide closes.
    void dismissRequested();

private:
    void finish();

    Neighbours m_n;
    std::function<void()> m_onFinish;
    bool m_captureExpired = false;
};

} // namespace wm
