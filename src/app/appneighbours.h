#pragma once

#include "desktop/desktopaction.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QWidget;

namespace wm {
struct SendToDevicesRequest;
}

// The shell's doors onto the parts of the application that other areas provide: the desktop
// tools with the quick shelf, the screen-recording permission, public links, sharing, the tip
// store and the "send to my devices" entry point. Each is exactly as wide as the shell's calls.
namespace wm {

// The desktop tools: panels, screen captures and the global hot keys.
class DesktopToolsService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    struct ShelfActions {
        std::function<void()> openApplication;
        std::function<void()> capture;
        std::function<void()> close;
    };

    // Once at launch: keeps the action that opens the main window and registers the hot keys.
    virtual void configure(std::function<void()> openMain) = 0;
    virtual void perform(DesktopAction action) = 0;
    virtual void toggleHistoryPanel() = 0;
    virtual void toggleShelfPanel() = 0;
    // Writes the scratch note at once when an edit still waits for its save delay.
    virtual void flushShelfNote() = 0;
    // The quick shelf's content for the menu-bar window.
    virtual QWidget *makeShelfView(ShelfActions actions, QWidget *parent) = 0;
    // Opens one new annotation editor window on the picture; the window owns
    // `temporaryDirectory` (when given) and removes it when it closes.
    virtual void openEditor(const QString &imagePath, const QString &temporaryDirectory) = 0;
    // Starts a window, region or screen capture; one at a time.
    virtual void capture(DesktopAction action) { perform(action); }
    // Runs a capture held back for the permission again, a moment later.
    virtual void resumeCaptureLater(DesktopAction action) { capture(action); }
};

// The screen-recording permission and a capture held back until it is granted.
class ScreenCapturePermissionService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void refresh() = 0;
    virtual std::optional<DesktopAction> pendingAction() const = 0;
    virtual void clearPendingCapture() = 0;
    // True asks the main window to present the setup guide.
    bool showGuide() const { return m_showGuide; }
    void setShowGuide(bool show)
    {
        if (show == m_showGuide)
            return;
        m_showGuide = show;
        Q_EMIT showGuideChanged();
    }

Q_SIGNALS:
    void showGuideChanged();

private:
    bool m_showGuide = false;
};

// Public links: a link opened from outside waits to be received in the main window's receive
// sheet; the link-sharing sheet is opened from the sharing page.
class PublicLinkService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The link as it arrived (its scheme and host are read as written).
    virtual void openIncoming(const QString &link) = 0;
    // The id of the link waiting to be received; a new id replaces an open receive sheet.
    virtual std::optional<QString> incomingID() const = 0;
    virtual void clearIncoming() = 0;
    // A window-modal sheet of `parent`, deleted when it closes: the receive sheet of the waiting
    // link (none without one), and the link-sharing sheet "链接分享".
    virtual QDialog *makeReceiveSheet(QWidget *parent) = 0;
    virtual QDialog *makeLinksSheet(QWidget *parent) = 0;

Q_SIGNALS:
    void incomingChanged();
};

class SharingService {
public:
    virtual ~SharingService() = default;
    // Takes the whole friend link as it was opened; reports in the sharing state.
    virtual QCoro::Task<> addFriend(QString code) = 0;
};

class TipStoreService {
public:
    virtual ~TipStoreService() = default;
    // Starts listening for the store's transactions; once, at launch.
    virtual void start() = 0;
    // The tip jar sheet over the one store.
    virtual QDialog *makeSupportSheet(QWidget *parent) = 0;
};

// The "send to my devices" entry point (`wrenmantle --send-to-devices`, the file managers'
// action): hands a selection to the receiver model and calls `showWindow` when the send asks
// for the main window.
class DeviceServicesProvider {
public:
    virtual ~DeviceServicesProvider() = default;
    // Sends the selection; the failure's sentence, or none.
    virtual std::optional<QString> sendToMyDevices(const SendToDevicesRequest &request) = 0;
};
using DeviceServicesFactory =
    std::function<std::unique_ptr<DeviceServicesProvider>(std::function<void()> showWindow)>;

// The device send sheet, a window-modal dialog of `window` that closes itself.
using DeviceSendSheetFactory = std::function<QDialog *(QWidget *window)>;

// The setup guide shown in a sheet over the main window; `onFinish` runs when the user
// completes it.
using SetupGuideFactory = std::function<QWidget *(std::function<void()> onFinish, QWidget *parent)>;

} // namespace wm
