/*
 * Fakes behind the ports of SettingsPagePresenter, plus a fixture that wires them together. Each
 * fake keeps public fields that a test sets or reads. Setters emit changed() so the presenter can
 * react. FakeStorageMeasurer holds each measurement callback until the test answers it with
 * succeed or fail, which always answer the oldest one first. SettingsPageFakes sets zh-Hans as the
 * preferred language before building the presenter and clears that override in its destructor.
 */
#pragma once

// Fake models behind the settings page's ports, and a storage measurer the test finishes by
// hand.
#include "core/localizedtext.h"
#include "platform/preferences.h"
#include "settings/page/settingspagepresenter.h"
#include "settings/page/settingspageports.h"
#include "support/testhelpers.h"

#include <QList>

namespace wm::test {

class FakeSettingsReceiver : public SettingsReceiverPort {
public:
    int clipCount() const override { return clips; }
    bool clipboardRecordingEnabled() const override { return recording; }
    QString recordingStatus() const override { return status; }
    bool isPaired() const override { return paired; }
    bool paused() const override { return isPaused; }
    void setClipboardRecording(bool on) override
    {
        recording = on;
        // The status text is updated with the flag before changed() fires, so listeners read both
        // new values together.
        status = on ? QStringLiteral("已开启，等待新的复制") : QStringLiteral("自动发送已关闭");
        Q_EMIT changed();
    }
    void togglePaused() override
    {
        // Counts calls and flips the state, so a test can check both how often it was asked and
        // the result.
        ++toggles;
        isPaused = !isPaused;
        Q_EMIT changed();
    }
    void openConnectionSettings() override { ++connectionSettings; }
    void showDevicesSection() override { ++devicesSection; }

    int clips = 0;
    bool recording = false;
    QString status = QStringLiteral("自动发送已关闭");
    bool paired = false;
    bool isPaused = false;
    int toggles = 0;
    int connectionSettings = 0;
    int devicesSection = 0;
};

class FakeSettingsLogin : public SettingsLoginPort {
public:
    bool isEnabled() const override { return enabled; }
    bool isAwaitingApproval() const override { return awaiting; }
    bool busy() const override { return isBusy; }
    std::optional<QString> error() const override { return failure; }
    QString statusText() const override
    {
        return enabled ? QStringLiteral("登录时自动打开 Wrenmantle")
                       : QStringLiteral("登录时不自动启动");
    }
    void refresh() override { ++refreshes; }
    // Only records the request and leaves enabled unchanged, so the test decides whether and when
    // it takes effect.
    void setEnabled(bool on) override { requests << on; }
    void openSystemSettings() override {}

    bool enabled = false;
    bool awaiting = false;
    bool isBusy = false;
    std::optional<QString> failure;
    int refreshes = 0;
    QList<bool> requests;
};

class FakeSettingsProfile : public SettingsProfilePort {
public:
    std::optional<Names> profile() const override { return names; }
    void set(std::optional<Names> value)
    {
        names = std::move(value);
        Q_EMIT changed();
    }
    std::optional<Names> names;
};

// Each measurement waits until the test answers it.
struct FakeStorageMeasurer {
    QList<std::function<void(StorageMeasurementResult)>> pending;
    int started = 0;
    StorageMeasurer measurer()
    {
        // Captures this, so the FakeStorageMeasurer must outlive every holder of the returned
        // function.
        return [this](std::function<void(StorageMeasurementResult)> done) {
            ++started;
            pending << std::move(done);
        };
    }
    // takeFirst needs a pending measurement, so call it only after started has grown.
    void succeed(LocalStorageUsage usage) { pending.takeFirst()({usage, QString()}); }
    void fail(const QString &error) { pending.takeFirst()({std::nullopt, error}); }
};

// A presenter over the fakes above, in Chinese, version "0.1.0 (42)".
struct SettingsPageFakes {
    SettingsPageFakes()
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
        presenter = std::make_unique<SettingsPagePresenter>(ports());
    }
    ~SettingsPageFakes() { L10n::setPreferredLanguagesOverride(std::nullopt); }

    SettingsPagePresenter::Ports ports()
    {
        SettingsPagePresenter::Ports ports;
        ports.receiver = &receiver;
        ports.login = &login;
        ports.profile = &profile;
        ports.measureStorage = storage.measurer();
        ports.preferences = preferences;
        ports.shortVersion = QStringLiteral("0.1.0");
        ports.buildNumber = QStringLiteral("42");
        return ports;
    }

    // Members are built in declaration order: dir comes before the Preferences file placed in it,
    // and the fakes come before the presenter that points at them.
    std::unique_ptr<QTemporaryDir> dir = makeTempDir();
    std::shared_ptr<Preferences> preferences =
        std::make_shared<Preferences>(dir->filePath(QStringLiteral("settings.conf")));
    FakeSettingsReceiver receiver;
    FakeSettingsLogin login;
    FakeSettingsProfile profile;
    FakeStorageMeasurer storage;
    // Declared last so it is destroyed first, before the fakes and storage callbacks it refers to.
    std::unique_ptr<SettingsPagePresenter> presenter;
};

} // namespace wm::test
