// The sharing account sheet as widgets over fake ports: closing refused while a save runs,
// the delete confirmation, the login row's account screen, and offscreen renders, light and
// dark, under <build>/test-output/accountsheet/.
#include "core/localizedtext.h"
#include "platform/preferences.h"
#include "settings/systemappearance.h"
#include "settings/themecolors.h"
#include "sharing/screens/accountsettingspresenter.h"
#include "sharing/ui/accountsettingsview.h"
#include "sharing/ui/guestwelcomeview.h"
#include "sharingaccountportfakes.h"
#include "support/renderpng.h"
#include "ui/settingssheetheader.h"
#include "ui/viewenvironment.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace wm {
namespace {

// Each test builds sheets only through make(), which records them in sheets. A sheet closed by a
// test deletes itself because of WA_DeleteOnClose, and its QPointer then reads null. The
// destructor deletes whichever sheets are still alive when the test ends.
class AccountSheetView : public ::testing::Test {
protected:
    // The language override is set before any presenter exists, so every label and error is
    // compared with its Chinese source sentence. The profile names make make() produce a sheet
    // with a profile, unless a test resets sharing.names first, as Renders does for the guest
    // sheet.
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
        sharing.names = SharingIdentityPort::Names{"wren", "Wren Li"};
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    // The sheet and its presenter; the presenter is the sheet's child, as in the application.
    AccountSettingsView *make(ColorScheme scheme = ColorScheme::light)
    {
        // The presenter starts without an owner. It is reparented to the view a few lines below,
        // so deleting the view also deletes the presenter.
        auto *presenter = new AccountSettingsPresenter(sharing, login);
        // The account-screen factory counts every call in accountScreens and returns a QLabel
        // named fakeAccountScreen under the given parent. Tests find that label inside
        // accountSheet() to prove the login row built the screen through this factory.
        auto *view = new AccountSettingsView(*presenter, preferences, [this](QWidget *parent) {
            ++accountScreens;
            auto *screen = new QLabel(QStringLiteral("account screen"), parent);
            screen->setObjectName(QStringLiteral("fakeAccountScreen"));
            return screen;
        });
        presenter->setParent(view);
        // Closing the sheet deletes it. That is why the save test watches it through a QPointer
        // and why the destructor goes through QPointers.
        view->setAttribute(Qt::WA_DeleteOnClose);
        // The scheme is set both on the view environment and as an explicit palette, so a render
        // shows the requested light or dark colours whatever the platform's own setting is.
        ViewEnvironment::setColorScheme(view, scheme);
        view->setPalette(ViewEnvironment::widgetPalette(scheme));
        sheets << view;
        return view;
    }

    // Pending events are processed first so that layout and repaint work queued by earlier state
    // changes appears in the grab. The file name is the given name plus a scheme suffix: for
    // example, "account-guest" in dark is saved as "account-guest-dark.png" under the accountsheet
    // output folder.
    void render(AccountSettingsView *view, const QString &name, ColorScheme scheme)
    {
        QApplication::processEvents();
        const QImage image = view->grab().toImage();
        // Every render must be exactly the sheet's fixed width, whatever its content.
        EXPECT_EQ(image.width(), AccountSettingsView::sheetWidth);
        EXPECT_TRUE(test::hasContent(image));
        const QString file = name + (scheme == ColorScheme::dark ? QStringLiteral("-dark.png")
                                                                 : QStringLiteral("-light.png"));
        EXPECT_TRUE(image.save(test::renderOutputPath(QStringLiteral("accountsheet"), file)));
    }

    test::FakeSharingIdentity sharing;
    test::FakeSharingLogin login;
    // dir is declared before preferences, and members initialise in declaration order, so the
    // temporary directory exists when preferences builds its settings path from it.
    std::unique_ptr<QTemporaryDir> dir = test::makeTempDir();
    std::shared_ptr<Preferences> preferences =
        std::make_shared<Preferences>(dir->filePath(QStringLiteral("settings.conf")));
    QList<QPointer<AccountSettingsView>> sheets;
    int accountScreens = 0;

    // A QPointer whose sheet was already deleted on close yields null here, and deleting null does
    // nothing.
    ~AccountSheetView() override
    {
        for (const auto &sheet : sheets)
            delete sheet.data();
    }
};

// The account screen the login row opens is a window of its own that takes the stored
// appearance like every other: in dark its page and its grey notes are the dark brand palette's,
// not the toolkit's light one, and it follows a switch back to light.
TEST_F(AccountSheetView, AccountScreenTakesTheStoredAppearance)
{
    // The stored appearance is dark before the sheet and its account screen are created.
    preferences->setString(SystemAppearance::preferenceKey(), QStringLiteral("dark"));
    AccountSettingsView *view = make(ColorScheme::dark);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view, 60'000));
    QTest::mouseClick(view->loginRow(), Qt::LeftButton);
    QDialog *screen = view->accountSheet();
    ASSERT_TRUE(screen);
    auto *content = screen->findChild<QLabel *>(QStringLiteral("fakeAccountScreen"));
    ASSERT_TRUE(content);
    // Each preference write is checked at once, with no event processing in between. So the
    // screen's scheme, window colour and placeholder colour must follow the stored appearance as
    // soon as it is written, in both directions.
    for (const char *appearance : {"dark", "light"}) {
        SCOPED_TRACE(appearance);
        preferences->setString(SystemAppearance::preferenceKey(), QString::fromLatin1(appearance));
        const ColorScheme scheme = QLatin1String(appearance) == QLatin1String("dark")
                                       ? ColorScheme::dark
                                       : ColorScheme::light;
        EXPECT_EQ(ViewEnvironment::colorScheme(content), scheme);
        EXPECT_EQ(content->palette().color(QPalette::Window), ThemeColors::background(scheme));
        EXPECT_EQ(content->palette().color(QPalette::PlaceholderText),
                  ViewEnvironment::secondaryLabel(scheme));
    }
    screen->close();
}

TEST_F(AccountSheetView, ClosingWaitsForARunningSaveWhichThenClosesTheSheet)
{
    AccountSettingsView *view = make();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view, 60'000));
    // Showing the sheet counts as appearing, which asks the login port for a refresh exactly once.
    EXPECT_EQ(login.refreshes, 1); // shown: the configuration is fetched
    EXPECT_EQ(view->displayNameField()->text(), QStringLiteral("Wren Li"));
    EXPECT_EQ(view->usernameField()->text(), QStringLiteral("wren"));

    view->usernameField()->setFocus();
    view->usernameField()->selectAll();
    // selectAll makes the typed text replace the old username. The padded value must reach the
    // model untouched, next to the unchanged display name.
    QTest::keyClicks(view->usernameField(), QStringLiteral(" wren_2 "));
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    ASSERT_EQ(sharing.calls, QStringList{QStringLiteral("updateProfile[ wren_2 ][Wren Li]")});
    EXPECT_FALSE(view->header()->closeButton()->isEnabled());
    EXPECT_FALSE(view->form()->isEnabled());
    EXPECT_TRUE(view->spinner()->isVisible());

    // The header's close button, Escape and a plain close() are all tried while the save runs. The
    // sheet must still be visible after all three.
    QTest::mouseClick(view->header()->closeButton(), Qt::LeftButton);
    QTest::keyClick(view, Qt::Key_Escape);
    view->close(); // the window's own close button
    QApplication::processEvents();
    EXPECT_TRUE(view->isVisible());

    // The login row still opens the account screen.
    QTest::mouseClick(view->loginRow(), Qt::LeftButton);
    ASSERT_TRUE(view->accountSheet());
    EXPECT_TRUE(view->accountSheet()->findChild<QLabel *>(QStringLiteral("fakeAccountScreen")));
    // The factory ran once: this click is the only one that opened the account screen.
    EXPECT_EQ(accountScreens, 1);
    view->accountSheet()->close();

    // When the save finishes, the presenter asks to close the sheet, and WA_DeleteOnClose may
    // delete it. The wait therefore accepts either a deleted sheet or a hidden one.
    const QPointer<AccountSettingsView> sheet(view); // deleted once closed
    sharing.finish();
    test::spinUntil([&] { return !sheet || !sheet->isVisible(); });
    EXPECT_TRUE(!sheet || !sheet->isVisible());
}

TEST_F(AccountSheetView, ARefusedSaveKeepsTheSheetOpenWithTheSentence)
{
    AccountSettingsView *view = make();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view, 60'000));
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    // These are set after the click but before finish(), and the fake reads them only when the
    // call ends. The save did not run, and the stale error must not be shown; the sheet shows the
    // wait-for-transfer sentence instead.
    sharing.updateRuns = false; // the model was busy with a transfer
    sharing.failure = QStringLiteral("an earlier failure");
    sharing.finish();
    // A re-enabled close button is the sign that the presenter has left its submitting state.
    test::spinUntil([&] { return view->header()->closeButton()->isEnabled(); });
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->errorLabel()->isVisible());
    EXPECT_EQ(view->errorLabel()->text(), QStringLiteral("请先等待当前传输完成。"));
    // The save was pressed with the loaded fields untouched, and a refused save must not change
    // them.
    EXPECT_EQ(view->usernameField()->text(), QStringLiteral("wren"));
}

TEST_F(AccountSheetView, DeletionGoesThroughTheConfirmation)
{
    AccountSettingsView *view = make();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view, 60'000));
    // With the fixture's profile and the fake login's starting binding, the delete button has to
    // be shown.
    ASSERT_TRUE(view->deleteButton()->isVisible());
    QTest::mouseClick(view->deleteButton(), Qt::LeftButton);
    QMessageBox *confirmation = view->deleteConfirmation();
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->text(), QStringLiteral("删除此分享账户？"));
    EXPECT_EQ(confirmation->informativeText(),
              QStringLiteral("此账户、好友关系及云端分享将被删除，本机待发任务会取消。已下载文件、"
                             "剪贴板历史和设备配对会保留。此操作无法撤销。"));
    QStringList buttons;
    for (QAbstractButton *button : confirmation->buttons())
        buttons << button->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("删除账户")));
    EXPECT_TRUE(buttons.contains(QStringLiteral("取消")));
    // Escape on the confirmation acts as cancel. The dialog goes away asynchronously, so the test
    // waits for it before checking that nothing was sent.
    QTest::keyClick(confirmation, Qt::Key_Escape); // "取消"
    test::spinUntil([&] { return !view->deleteConfirmation(); });
    EXPECT_TRUE(sharing.calls.isEmpty());

    QTest::mouseClick(view->deleteButton(), Qt::LeftButton);
    confirmation = view->deleteConfirmation();
    ASSERT_TRUE(confirmation);
    // The confirm button is found by its object name, so this step does not depend on the button's
    // translated text.
    auto *remove = confirmation->findChild<QPushButton *>(QStringLiteral("confirmDelete"));
    ASSERT_TRUE(remove);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(sharing.calls, QStringList{QStringLiteral("deleteAccount")});
    EXPECT_FALSE(view->header()->closeButton()->isEnabled());

    // The profile names are still set and no failure is scripted. The presenter therefore takes
    // the deletion as failed and shows its own retry sentence.
    sharing.finish(); // failed, and the model said nothing
    test::spinUntil([&] { return view->header()->closeButton()->isEnabled(); });
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->errorLabel()->text(), QStringLiteral("暂时无法删除，请稍后重试。"));
    EXPECT_TRUE(view->form()->isEnabled());
    EXPECT_TRUE(view->deleteButton()->isEnabled());
}

// The login row is a button drawn from labels: a screen reader reads it by those labels.
TEST_F(AccountSheetView, TheLoginRowIsNamedByWhatItShows)
{
    // The binding is set before make(), so the row is built in its unlinked state.
    login.isLinked = false;
    login.address.reset();
    AccountSettingsView *view = make();
    auto *row = view->findChild<QWidget *>(QStringLiteral("loginRow"));
    ASSERT_NE(row, nullptr);
    // The same accessible interface is read again after the binding changes. Its name and
    // description must follow the row's labels without being queried anew.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->text(QAccessible::Name), QStringLiteral("登录或注册"));
    EXPECT_EQ(made->text(QAccessible::Description),
              QStringLiteral("在其他设备继续使用你的分享身份"));
    login.isLinked = true;
    login.address = QStringLiteral("wren@example.org");
    login.announce();
    QApplication::processEvents();
    EXPECT_EQ(made->text(QAccessible::Name), QStringLiteral("登录与安全"));
    EXPECT_EQ(made->text(QAccessible::Description), QStringLiteral("wren@example.org"));
}

TEST_F(AccountSheetView, Renders)
{
    // Each pass builds three sheets under the same scheme (guest, linked, failed deletion) and
    // closes each one after rendering it.
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        // Without a profile: the header, the login row and the welcome panel only.
        sharing.names.reset();
        login.isLinked = false;
        login.address.reset();
        // The names were reset before make(), so the presenter sees no profile and the sheet shows
        // only the welcome panel.
        AccountSettingsView *guest = make(scheme);
        guest->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(guest, 60'000));
        EXPECT_TRUE(guest->welcome()->isVisible());
        EXPECT_FALSE(guest->form()->isVisible());
        EXPECT_FALSE(guest->saveButton()->isVisible());
        render(guest, QStringLiteral("account-guest"), scheme);
        guest->close();

        // A profile with a linked binding: no delete button.
        sharing.names = SharingIdentityPort::Names{"wren", "Wren Li"};
        login.isLinked = true;
        login.address = QStringLiteral("wren@example.org");
        AccountSettingsView *linked = make(scheme);
        linked->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(linked, 60'000));
        EXPECT_FALSE(linked->deleteButton()->isVisible());
        EXPECT_EQ(linked->findChild<QLabel *>(QStringLiteral("loginHeadline"))->text(),
                  QStringLiteral("登录与安全"));
        render(linked, QStringLiteral("account-linked"), scheme);
        linked->close();

        // Unlinked, after a failed deletion.
        login.isLinked = false;
        login.address.reset();
        AccountSettingsView *failed = make(scheme);
        failed->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(failed, 60'000));
        // The first request's confirmation is closed without confirming. A second request then
        // opens a new confirmation, which the presenter confirms directly. With the profile still
        // present, the deletion ends as a failure.
        failed->presenter().requestDelete();
        failed->deleteConfirmation()->close();
        failed->presenter().requestDelete();
        failed->presenter().confirmDelete();
        sharing.finish();
        // The error label appears only after the presenter has taken the failed outcome, so the
        // render waits for it.
        test::spinUntil([&] { return failed->errorLabel()->isVisible(); });
        EXPECT_TRUE(failed->deleteButton()->isVisible());
        render(failed, QStringLiteral("account-delete-failed"), scheme);
        failed->close();
    }
}

} // namespace
} // namespace wm
