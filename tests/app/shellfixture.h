#pragma once

#include "app/autostartcontroller.h"
#include "app/unavailableneighbours.h"
#include "app/wrenmantleappdelegate.h"
#include "platform/preferences.h"
#include "settings/systemappearance.h"
#include "shellfakes.h"
#include "support/fakedesktopappearance.h"
#include "support/testhelpers.h"

#include <QTemporaryDir>
#include <memory>

namespace wm::test {

// A login-item service whose answers the test sets; unregistering completes when the test says.
class FakeAutostartService : public AutostartService {
public:
    int status() const override { return statusValue; }
    std::optional<QString> registerItem() override
    {
        if (!registerFailure)
            statusValue = statusAfterRegister;
        return registerFailure;
    }
    void unregisterItem(Completion done) override { pendingUnregister = std::move(done); }
    void openSystemSettings() override {}

    // Delivers the waiting unregister answer.
    void completeUnregister(std::optional<QString> failure = std::nullopt)
    {
        if (!failure)
            statusValue = notRegistered;
        auto done = std::move(pendingUnregister);
        pendingUnregister = nullptr;
        done(failure);
    }

    int statusValue = notRegistered;
    int statusAfterRegister = enabled;
    std::optional<QString> registerFailure;
    Completion pendingUnregister;
};

// The neighbours of the delegate that every app fixture fills from its own members of the same
// names; the fixture adds the receiver, quitting and anything else it needs.
template <typename Fixture> WrenmantleAppDelegate::Neighbours fixtureNeighbours(Fixture &fixture)
{
    WrenmantleAppDelegate::Neighbours n;
    n.preferences = fixture.preferences;
    n.systemAppearance = &fixture.systemAppearance;
    n.desktop = &fixture.desktopTools;
    n.capturePermission = &fixture.capture;
    n.publicLinks = &fixture.links;
    n.sharing = &fixture.sharing;
    n.tips = &fixture.tips;
    n.autostartController = &fixture.autostartController;
    n.setupGuide = &makePlaceholderSetupGuide;
    return n;
}

// The delegate over fakes, with its own settings file and a light desktop.
struct ShellFixture {
    ShellFixture()
        : dir(makeTempDir()),
          preferences(std::make_shared<Preferences>(dir->filePath(QStringLiteral("prefs.conf")))),
          systemAppearance(&desktop), loginService(std::make_shared<FakeAutostartService>()),
          autostartController(loginService, preferences)
    {
        WrenmantleAppDelegate::Neighbours n = fixtureNeighbours(*this);
        n.receiver = &receiver;
        n.quit = [this] { ++quits; };
        delegate = std::make_unique<WrenmantleAppDelegate>(std::move(n));
    }

    std::unique_ptr<QTemporaryDir> dir;
    std::shared_ptr<Preferences> preferences;
    FakeDesktopAppearance desktop;
    SystemAppearance systemAppearance;
    std::shared_ptr<FakeAutostartService> loginService;
    AutostartController autostartController;
    FakeShellReceiver receiver;
    FakeDesktopTools desktopTools;
    FakeCapturePermission capture;
    FakePublicLinks links;
    FakeSharing sharing;
    FakeTipStore tips;
    int quits = 0;
    std::unique_ptr<WrenmantleAppDelegate> delegate;
};

} // namespace wm::test
