// Renders the pairing and first-run screens offscreen, light and dark, to PNG files under
// <build>/test-output/pairing/ for a reviewer to look at.
#include "app/pairing/backgroundhelpbanner.h"
#include "app/pairing/backgroundhelppresenter.h"
#include "app/pairing/connectionsettingspresenter.h"
#include "app/pairing/connectionsettingsview.h"
#include "app/pairing/devicespanepresenter.h"
#include "app/pairing/devicespaneview.h"
#include "app/pairing/pairingcodepresenter.h"
#include "app/pairing/pairingcodeview.h"
#include "app/pairing/relaysetuppresenter.h"
#include "app/pairing/setupguidepresenter.h"
#include "app/pairing/setupguideview.h"
#include "app/pairing/setupview.h"
#include "core/localizedtext.h"
#include "pairingfakes.h"
#include "receiver/receivertesthelpers.h"
#include "receiver/screens/receiversheets.h"
#include "settings/systemappearance.h"
#include "support/renderpng.h"
#include "transport/relayclient.h"
#include "ui/pairingwidgets.h"
#include "ui/resolvedappearance.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace wm {
namespace {

using test::hasContent;

// Parameterised by the scheme name. The name is stored as the appearance preference and also
// appended to each PNG file name.
class PairingRender : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
        // Preferences are kept in a file under the fixture's directory.
        preferences =
            std::make_shared<Preferences>(fixture.dir->filePath(QStringLiteral("look.conf")));
        // The scheme is stored before any screen is built, so every screen in the test renders
        // with it.
        preferences->setString(SystemAppearance::preferenceKey(),
                               QString::fromLatin1(GetParam()));
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    // Puts the screen in a window root with the chosen appearance, lays it out and saves it.
    void render(QWidget *screen, const QString &name, QSize size = {})
    {
        // The layout reparents screen into root, and root deletes it when render returns. Callers
        // therefore pass a newly created widget and must not delete it themselves.
        QWidget root;
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
        // Lives on the stack until render returns, so it covers the grab below.
        ResolvedAppearance appearance(&root, preferences);
        root.setAutoFillBackground(true);
        // An invalid size (the default) fits the window to its contents; screens that stretch get
        // a fixed size instead.
        if (size.isValid())
            root.resize(size);
        else
            root.adjustSize();
        root.show();
        // Pending events are processed so that showing and layout settle before the grab.
        QCoreApplication::processEvents();
        const QImage image = root.grab().toImage();
        // A failed content check does not stop the save below, so the empty image is still
        // written.
        EXPECT_TRUE(hasContent(image)) << name.toStdString();
        // Files are named <name>-<scheme>.png, for example "devices-pane-dark.png".
        const QString path = test::renderOutputPath(
            QStringLiteral("pairing"),
            name + QLatin1Char('-') + QString::fromLatin1(GetParam()) + QStringLiteral(".png"));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }

    test::ReceiverFixture fixture;
    std::shared_ptr<Preferences> preferences;
    test::CallLog log;
};

TEST_P(PairingRender, ScreensToPng)
{
    auto model = fixture.makeModel(PairingConfiguration::makeNew(
        QStringLiteral("王的工作站"), QUrl("https://relay.example.org")));
    test::FakePairingOperations operations(*model, log);
    test::FakeSharingAccount account(log);
    ReceiverSheets sheets(*model);

    {
        PairingCodePresenter presenter(*model, sheets, operations);
        render(new PairingCodeView(presenter), QStringLiteral("pairing-code"));
    }
    {
        DevicesPanePresenter presenter(*model, sheets);
        render(new DevicesPaneView(presenter), QStringLiteral("devices-pane"), {760, 420});
    }
    {
        // Relay text and an error are set so the sheet draws its error state. The error is cleared
        // afterward so later screens render without it.
        model->setRelayURLText(QStringLiteral("https://relay.example.org"));
        model->setError(QStringLiteral("请输入服务器的配对创建密钥。"));
        ConnectionSettingsPresenter sheet(*model, sheets, operations);
        RelaySetupPresenter form(*model, operations, account, false);
        render(new ConnectionSettingsView(sheet, form, account),
               QStringLiteral("connection-settings"));
        model->setError(std::nullopt);
    }
    {
        // A separate unpaired model, with its own operations, is used for the onboarding screen.
        auto unpaired = fixture.makeModel(std::nullopt);
        test::FakePairingOperations unpairedOperations(*unpaired, log);
        unpaired->setRelayURLText(RelayClient::defaultServiceURL().toString());
        RelaySetupPresenter form(*unpaired, unpairedOperations, account, true);
        render(new SetupView(form, account, preferences), QStringLiteral("onboarding"), {760, 640});
    }
    {
        test::FakeScreenCapturePermission capture(log);
        // The capture is held back at the fake's own now, so its age is 0 and it stays pending.
        capture.holdBack(capture.now);
        test::FakeAutostart login(log);
        login.enabled = true;
        SetupGuidePresenter guide({model.get(), &operations, &capture, &login}, [] {});
        render(new SetupGuideView(guide, preferences), QStringLiteral("setup-guide"));
    }
    {
        test::FakeAutostart login(log);
        BackgroundHelpPresenter presenter(login);
        render(new BackgroundHelpBanner(presenter), QStringLiteral("background-banner"), {900, 72});
    }
}

// Each test runs once per scheme, as Schemes/PairingRender.ScreensToPng/0 (light) and /1 (dark).
INSTANTIATE_TEST_SUITE_P(Schemes, PairingRender, ::testing::Values("light", "dark"));

// The onboarding's two-line text keeps its lines a few points apart at any desktop font (its
// extra spacing once divided by a pixel size that point-sized fonts do not have: six lines high).
TEST(PairingText, ExtraLineSpacingStaysSmall)
{
    // setFont changes the font for everything that runs later in the process, so the original font
    // is saved here and restored at the end.
    const QFont saved = QApplication::font();
    // A small and a large desktop point size.
    for (const qreal desktop : {9.0, 14.0}) {
        QFont font = saved;
        font.setPointSizeF(desktop);
        QApplication::setFont(font);
        std::unique_ptr<QLabel> label(PairingWidgets::label(
            QStringLiteral("连接 iPhone 与这台电脑。\n内容收到后，就已经在你的剪贴板里。"), 15));
        label->setWordWrap(false); // exactly the two lines
        const int plain = label->sizeHint().height();
        PairingWidgets::setLineSpacing(label.get(), 5);
        const int spaced = label->sizeHint().height();
        const int line = label->fontMetrics().lineSpacing();
        EXPECT_GT(spaced, plain) << desktop;
        EXPECT_LE(spaced, plain + line) << desktop; // a few points more, not another line
    }
    QApplication::setFont(saved);
}

} // namespace
} // namespace wm
