/*
 * Fakes for the receiver and the desktop-side services the app delegate is built over, so shell
 * tests run without a real clipboard, desktop or network. Public fields are both script and
 * record: a test sets a field to pick the next answer, then reads the logged strings or counters
 * to check what the shell asked for. Receiver methods that change state emit changed so views
 * bound to it reread it, and the link fake emits incomingChanged the same way. Factory methods
 * return simple widgets under the given parent and keep any callbacks passed in, so a test can
 * fire them later.
 */
#pragma once

#include "app/appneighbours.h"
#include "app/shellreceiver.h"

#include <QDialog>
#include <QLabel>
#include <QStringList>

// Scripted stand-ins for the receiver and the neighbours the shell talks to; each records
// what it was asked to do.
namespace wm::test {

// Status texts are fixed and both error getters always answer nothing, so only the public fields
// below vary between tests.
class FakeShellReceiver : public ShellReceiver {
public:
    bool paused() const override { return isPausedValue; }
    bool isPaired() const override { return pairedValue; }
    QList<ReceivedClip> clips() const override { return clipList; }
    QString statusText() const override { return QStringLiteral("等待新的分享"); }
    QString sendStatus() const override { return QStringLiteral("准备发送到已配对设备"); }
    bool clipboardRecordingEnabled() const override { return recording; }
    QString section() const override { return sectionValue; }
    void setSection(const QString &section) override
    {
        sectionValue = section;
        calls << QStringLiteral("setSection:") + section;
        Q_EMIT changed();
    }
    bool showDeviceSend() const override { return deviceSend; }
    void setShowDeviceSend(bool show) override
    {
        deviceSend = show;
        Q_EMIT changed();
    }
    std::optional<QString> error() const override { return std::nullopt; }
    std::optional<QString> sendError() const override { return std::nullopt; }
    bool loading() const override { return loadingValue; }
    void togglePaused() override
    {
        isPausedValue = !isPausedValue;
        calls << QStringLiteral("togglePaused");
        Q_EMIT changed();
    }
    void copy(const ReceivedClip &clip) override { calls << QStringLiteral("copy:") + clip.title; }
    // Logs the send, then opens the device-send view through setShowDeviceSend, which logs nothing
    // itself but emits changed.
    void sendCurrentClipboard() override
    {
        calls << QStringLiteral("send");
        setShowDeviceSend(true);
    }
    void setClipboardRecording(bool on) override
    {
        recording = on;
        calls << QStringLiteral("recording:%1").arg(on);
        Q_EMIT changed();
    }
    void requestCacheMaintenance() override { calls << QStringLiteral("maintenance"); }
    // Logs the request and completes at once without awaiting anything.
    QCoro::Task<> syncCloudHistory() override
    {
        calls << QStringLiteral("cloudSync");
        co_return;
    }

    // Writing these fields directly emits no changed signal; only the setters do.
    bool isPausedValue = false;
    bool pairedValue = true;
    bool recording = false;
    bool deviceSend = false;
    bool loadingValue = false;
    QString sectionValue = QStringLiteral("剪贴板");
    QList<ReceivedClip> clipList;
    QStringList calls;
};

class FakeDesktopTools : public DesktopToolsService {
public:
    // Keeps the callback so a test can call openMain itself and check what the delegate does.
    void configure(std::function<void()> openMain) override
    {
        this->openMain = std::move(openMain);
        calls << QStringLiteral("configure");
    }
    void perform(DesktopAction action) override
    {
        // The action is logged by its integer value, so an enumerator worth 2 logs as perform:2.
        calls << QStringLiteral("perform:%1").arg(static_cast<int>(action));
    }
    void toggleHistoryPanel() override { calls << QStringLiteral("history"); }
    void toggleShelfPanel() override { calls << QStringLiteral("shelf"); }
    void flushShelfNote() override { calls << QStringLiteral("flush"); }
    // Keeps the actions for the test to invoke and returns a label at least 380 pixels tall, owned
    // by the given parent.
    QWidget *makeShelfView(ShelfActions actions, QWidget *parent) override
    {
        shelf = std::move(actions);
        auto *label = new QLabel(QStringLiteral("shelf"), parent);
        label->setMinimumHeight(380);
        return label;
    }
    void openEditor(const QString &imagePath, const QString &temporaryDirectory) override
    {
        calls << QStringLiteral("editor:") + imagePath + QLatin1Char('|') + temporaryDirectory;
    }

    std::function<void()> openMain;
    ShelfActions shelf;
    QStringList calls;
};

class FakeCapturePermission : public ScreenCapturePermissionService {
public:
    void refresh() override { ++refreshes; }
    std::optional<DesktopAction> pendingAction() const override { return pending; }
    void clearPendingCapture() override { pending.reset(); }

    std::optional<DesktopAction> pending;
    int refreshes = 0;
};

class FakePublicLinks : public PublicLinkService {
public:
    // The ID is the fourth '/'-separated piece cut at '#': for a link made of a scheme, an empty
    // piece, a host and then abc#key, pieces 0 to 2 are skipped and the ID is abc.
    void openIncoming(const QString &link) override
    {
        opened << link;
        incoming = link.section(QLatin1Char('/'), 3, 3).section(QLatin1Char('#'), 0, 0);
        Q_EMIT incomingChanged();
    }
    std::optional<QString> incomingID() const override { return incoming; }
    void clearIncoming() override
    {
        incoming.reset();
        Q_EMIT incomingChanged();
    }
    // The object name carries the current ID, e.g. link:abc, so a test can tell which link the
    // sheet was made for; with no ID it is just link:. WA_DeleteOnClose frees the sheet once it
    // closes.
    QDialog *makeReceiveSheet(QWidget *parent) override
    {
        auto *sheet = new QDialog(parent);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setObjectName(QStringLiteral("link:") + incoming.value_or(QString()));
        return sheet;
    }
    QDialog *makeLinksSheet(QWidget *parent) override
    {
        ++linksSheets;
        auto *sheet = new QDialog(parent);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        return sheet;
    }

    QStringList opened;
    std::optional<QString> incoming;
    int linksSheets = 0;
};

class FakeSharing : public SharingService {
public:
    QCoro::Task<> addFriend(QString code) override
    {
        codes << code;
        co_return;
    }
    QStringList codes;
};

class FakeTipStore : public TipStoreService {
public:
    void start() override { ++starts; }
    // Always returns no sheet; only start is counted.
    QDialog *makeSupportSheet(QWidget *) override { return nullptr; }
    int starts = 0;
};

} // namespace wm::test
