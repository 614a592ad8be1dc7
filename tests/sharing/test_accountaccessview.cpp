// The account screen's widget over a scripted account state, offscreen: every card rendered in
// light and dark for a reviewer (build/test-output/account/), Return in every field starting
// nothing, and the copy of the recovery code going out concealed.
#include "core/pasteboard.h"
#include "scriptedaccountscreen.h"
#include "sharing/ui/accountaccessview.h"
#include "support/renderpng.h"
#include "support/tabstops.h"
#include "transport/transporttesthelpers.h"
#include "ui/viewenvironment.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

// The registration runs during static initialisation, so gtest sets up this environment before any
// test here; the pointer itself is never read.
[[maybe_unused]] ::testing::Environment *const viewChineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

// A 43-character code (10 lower-case, 10 upper-case, 10 digits, "_-", then 11 lower-case), used
// both as the stored recovery code and as typed recovery input.
const QString viewCode43 = QStringLiteral("abcdefghijABCDEFGHIJ0123456789_-abcdefghijk");

// Wires a scripted account into a real presenter and view. Members are destroyed in reverse order,
// so the view, which holds a reference to the presenter, goes first.
struct Screen {
    ScriptedAccount account;
    QList<PasteboardBundle> copies;
    std::unique_ptr<AccountAccessPresenter> presenter;
    std::unique_ptr<AccountAccessView> view;

    // The baseline state is an email configuration, available, with a profile ID. arrange runs
    // after it, so a case can override or reset any of it. All of this happens before the
    // presenter is built, so the presenter starts from the arranged state.
    explicit Screen(const std::function<void(AccountScreenModel::State &)> &arrange = {})
    {
        account.s.configuration = emailConfiguration();
        account.s.isAvailable = true;
        account.s.profileID = QStringLiteral("id-ann");
        if (arrange)
            arrange(account.s);
        AccountAccessPresenter::Collaborators c;
        c.model = &account;
        // Captures this, so the Screen must stay where it was built. Every bundle is recorded, and
        // returning true reports the write as succeeded.
        c.writeClipboard = [this](const PasteboardBundle &bundle) {
            copies << bundle;
            return true;
        };
        // Sharing ends at once with a value-initialised outcome, so no share flow stays pending.
        c.share = [](QObject *, QList<platform::ShareItem>,
                     std::function<void(platform::ShareOutcome)> ended) { ended({}); };
        presenter = std::make_unique<AccountAccessPresenter>(c);
        view = std::make_unique<AccountAccessView>(*presenter);
        // A fixed size keeps every saved render the same dimensions.
        view->resize(490, 720);
    }
    // Gives null when the view has no control of that name or it is not a QLineEdit. Callers
    // assert on it before use.
    QLineEdit *field(const char *name) const
    {
        return qobject_cast<QLineEdit *>(view->control(QLatin1String(name)));
    }
    QPushButton *button(const char *name) const
    {
        return qobject_cast<QPushButton *>(view->control(QLatin1String(name)));
    }
};

// One render case: name goes into the saved file name, arrange shapes the state before the
// presenter exists, and act drives the presenter afterwards.
struct Render {
    const char *name;
    std::function<void(AccountScreenModel::State &)> arrange;
    std::function<void(Screen &)> act;
};

} // namespace

// Each test here runs once per colour scheme given in the instantiation below.
class AccountViewRenders : public ::testing::TestWithParam<ColorScheme> {};

TEST_P(AccountViewRenders, EveryCard)
{
    const QList<Render> renders{
        {"signin", {}, {}},
        {"register", {}, [](Screen &s) { s.presenter->switchMode(AccountAccessPresenter::Mode::Register); }},
        {"reset", {}, [](Screen &s) { s.presenter->switchMode(AccountAccessPresenter::Mode::Reset); }},
        {"loading", [](auto &st) {
             st.configuration.reset();
             st.isAvailable = false;
             st.isBusy = true;
         },
         {}},
        {"unavailable-unreachable", [](auto &st) {
             st.configuration.reset();
             st.isAvailable = false;
         },
         {}},
        {"unavailable-closed", [](auto &st) {
             // The constructor already set a configuration, so it can be dereferenced here to mark
             // it disabled rather than absent.
             st.configuration->enabled = false;
             st.isAvailable = false;
         },
         {}},
        {"verification", [](auto &st) { st.verificationEmail = QStringLiteral("ann@example.com"); }, {}},
        {"recovery", [](auto &st) { st.needsRecovery = true; }, {}},
        {"deletion", [](auto &st) { st.pendingDeletionEmail = QStringLiteral("ann@example.com"); }, {}},
        {"deletion-password", [](auto &st) {
             st.pendingDeletionEmail = QStringLiteral("ann@example.com");
             st.deletionNeedsLogin = true;
         },
         {}},
        {"management-code", [](auto &st) {
             st.binding = linkedBinding();
             st.recoveryCode = viewCode43;
             st.hasFirebaseSession = true;
         },
         [](Screen &s) { s.presenter->setShowsRecoveryCode(true); }},
        {"management-no-code", [](auto &st) { st.binding = linkedBinding(); },
         [](Screen &s) { s.presenter->setShowsRecoveryCode(true); }},
    };
    // Each case gets a fresh Screen, so no mode or flag carries over between cards.
    for (const Render &r : renders) {
        Screen screen(r.arrange);
        // The palette and scheme are applied before act and the grab, so the card is laid out and
        // painted in that scheme.
        screen.view->setPalette(ViewEnvironment::widgetPalette(GetParam()));
        ViewEnvironment::setColorScheme(screen.view.get(), GetParam());
        if (r.act)
            r.act(screen);
        // grab paints the widget offscreen without it being shown.
        const QImage image = screen.view->grab().toImage();
        EXPECT_TRUE(hasContent(image)) << r.name;
        // The name joins the case and scheme, e.g. "signin" in dark gives "signin-dark.png".
        const QString name = QStringLiteral("%1-%2.png")
                                 .arg(QLatin1String(r.name),
                                      GetParam() == ColorScheme::dark ? QStringLiteral("dark")
                                                                      : QStringLiteral("light"));
        EXPECT_TRUE(image.save(renderOutputPath(QStringLiteral("account"), name))) << r.name;
    }
}

namespace {

// Runs events via spinUntil until the view reports a dialog. A miss is recorded as a non-fatal
// failure and null is returned, so callers still assert. The object name tells which dialog
// opened.
QMessageBox *waitForDialog(Screen &screen, const char *name)
{
    const bool open = spinUntil([&] { return screen.view->dialog() != nullptr; });
    EXPECT_TRUE(open) << name;
    QMessageBox *box = screen.view->dialog();
    if (box) {
        EXPECT_EQ(box->objectName(), QLatin1String(name));
    }
    return box;
}

// Returns the first button with the role, or null if there is none or it is not a QPushButton.
QPushButton *dialogButton(QMessageBox *box, QMessageBox::ButtonRole role)
{
    for (QAbstractButton *button : box->buttons())
        if (box->buttonRole(button) == role)
            return qobject_cast<QPushButton *>(button);
    return nullptr;
}

} // namespace

// The two confirmations and the alert over the sheet, as the user sees them.
TEST_P(AccountViewRenders, ConfirmationsAndAlert)
{
    const struct {
        const char *name;
        std::function<void(Screen &)> ask;
    } cases[] = {
        {"account-sign-out", [](Screen &s) { s.presenter->setConfirmsSignOut(true); }},
        {"account-deletion", [](Screen &s) { s.presenter->setConfirmsDeletion(true); }},
        {"account-alert",
         [](Screen &s) {
             // Scripts the sign-in to fail with an error, so run() leads to the alert rather than
             // success.
             s.account.outcome = [&s](const QString &) {
                 s.account.s.error = QStringLiteral("密码不正确。");
             };
             s.presenter->setEmail(QStringLiteral("ann@example.com"));
             s.presenter->setPassword(QStringLiteral("secret"));
             s.presenter->run(AccountAccessPresenter::Operation::SignIn);
         }},
    };
    for (const auto &c : cases) {
        // Only sign-out needs a linked binding for its question; the other cases start from the
        // baseline state.
        Screen screen(c.name == std::string("account-sign-out")
                          ? std::function<void(AccountScreenModel::State &)>(
                                [](auto &st) { st.binding = linkedBinding(); })
                          : nullptr);
        screen.view->setPalette(ViewEnvironment::widgetPalette(GetParam()));
        ViewEnvironment::setColorScheme(screen.view.get(), GetParam());
        // Unlike the card renders, the dialogs need a shown, exposed window to open over.
        screen.view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.view.get()));
        c.ask(screen);
        QMessageBox *box = waitForDialog(screen, c.name);
        ASSERT_TRUE(box);
        // The sheet with its dialog in front, centred near the top as a sheet's dialog opens.
        QImage image = screen.view->grab().toImage();
        const QImage dialog = box->grab().toImage();
        EXPECT_TRUE(hasContent(dialog)) << c.name;
        {
            QPainter painter(&image);
            // Dims the sheet with translucent black, then draws the dialog centred horizontally at
            // 40 pixels from the top. With a 490-pixel image and a 300-pixel dialog, the dialog
            // lands at x = 95.
            painter.fillRect(image.rect(), QColor(0, 0, 0, 60));
            painter.drawImage(QPoint((image.width() - dialog.width()) / 2, 40), dialog);
        }
        const QString file = QStringLiteral("%1-%2.png")
                                 .arg(QLatin1String(c.name),
                                      GetParam() == ColorScheme::dark ? QStringLiteral("dark")
                                                                      : QStringLiteral("light"));
        EXPECT_TRUE(image.save(renderOutputPath(QStringLiteral("account"), file))) << c.name;
        // The dialog must close before the next case, so each Screen is destroyed with no dialog
        // open.
        box->reject();
        ASSERT_TRUE(spinUntil([&] { return screen.view->dialog() == nullptr; }));
    }
}

INSTANTIATE_TEST_SUITE_P(BothSchemes, AccountViewRenders,
                         ::testing::Values(ColorScheme::light, ColorScheme::dark));

TEST(AccountView, ReturnStartsNothingAnywhere)
{
    Screen screen;
    screen.view->show();
    // The first exposure can be slow, so the wait is raised to 60 000 ms.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.view.get(), 60'000));
    // Drops calls made while the screen was built and shown, so only the key presses below can add
    // any.
    screen.account.calls.clear();
    screen.presenter->setEmail(QStringLiteral("ann@example.com"));
    screen.presenter->setPassword(QStringLiteral("correct horse battery"));
    // An enabled primary button proves the form is complete, so a Return that triggered it would
    // record a call.
    ASSERT_TRUE(screen.button("primary")->isEnabled());
    for (const char *name : {"email", "password"}) {
        QLineEdit *edit = screen.field(name);
        ASSERT_TRUE(edit) << name;
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        // Both the main Return key and the keypad Enter are tried in each field.
        QTest::keyClick(edit, Qt::Key_Enter);
    }
    screen.account.set([](auto &st) { st.needsRecovery = true; });
    screen.presenter->setRecoveryInput(viewCode43);
    QTest::keyClick(screen.field("recovery-input"), Qt::Key_Return);
    // Flushes anything the key clicks queued before the calls are checked.
    QApplication::processEvents();
    EXPECT_TRUE(screen.account.calls.isEmpty()) << qPrintable(screen.account.calls.join(u','));
    // No button may be default or auto-default, since such a button would take Return.
    for (QPushButton *button : screen.view->findChildren<QPushButton *>())
        EXPECT_FALSE(button->autoDefault() || button->isDefault())
            << qPrintable(button->objectName());
}

// The card scrolls in an area that is no stop of the keyboard's, a nameless one for screen readers.
TEST(AccountView, TheScrollingAreaIsNoStopOfItsOwn)
{
    Screen screen;
    // An empty result means no nameless scrolling filler takes a keyboard stop.
    EXPECT_EQ(test::namelessFillerStops(screen.view.get()), "");
}

TEST(AccountView, CopyingTheCodeGoesOutConcealed)
{
    Screen screen([](auto &st) {
        st.binding = linkedBinding();
        st.recoveryCode = viewCode43;
    });
    screen.presenter->setShowsRecoveryCode(true);
    QTest::mouseClick(screen.button("copy-code"), Qt::LeftButton);
    ASSERT_EQ(screen.copies.size(), 1);
    // The bundle must carry the concealed type as well as plain text, and the text must be the
    // code's exact UTF-8 bytes.
    EXPECT_TRUE(screen.copies.first().contains(QStringLiteral("org.nspasteboard.ConcealedType")));
    EXPECT_EQ(screen.copies.first().value(QStringLiteral("text/plain")), viewCode43.toUtf8());
    // The button text changes to confirm the copy.
    EXPECT_EQ(screen.button("copy-code")->text(), QStringLiteral("已复制恢复码"));
}

TEST(AccountView, ConfirmationsRunOnlyWhenConfirmedAndTheAlertClearsItsIssue)
{
    Screen screen([](auto &st) { st.binding = linkedBinding(); });
    screen.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.view.get()));
    screen.account.calls.clear();

    // Cancelled (Escape or the window's close): nothing runs, the question is withdrawn.
    screen.presenter->setConfirmsSignOut(true);
    QMessageBox *box = waitForDialog(screen, "account-sign-out");
    ASSERT_TRUE(box);
    box->reject();
    ASSERT_TRUE(spinUntil([&] { return screen.view->dialog() == nullptr; }));
    // Rejecting withdraws the question as well as closing the dialog.
    EXPECT_FALSE(screen.presenter->confirmsSignOut());
    EXPECT_TRUE(screen.account.calls.isEmpty());

    // While the account is busy the destructive button cannot be pressed.
    screen.presenter->setConfirmsSignOut(true);
    box = waitForDialog(screen, "account-sign-out");
    ASSERT_TRUE(box);
    QPushButton *confirm = dialogButton(box, QMessageBox::DestructiveRole);
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(confirm->isEnabled());
    screen.account.set([](auto &st) { st.isBusy = true; });
    // The button follows the busy flag in both directions while the dialog stays open.
    ASSERT_TRUE(spinUntil([&] { return !confirm->isEnabled(); }));
    screen.account.set([](auto &st) { st.isBusy = false; });
    ASSERT_TRUE(spinUntil([&] { return confirm->isEnabled(); }));
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return screen.account.calls.contains(QStringLiteral("signOut")); }));
    EXPECT_FALSE(screen.presenter->confirmsSignOut());
    // Assumes this control is a QLabel; static_cast does no check.
    EXPECT_EQ(static_cast<QLabel *>(screen.view->control(QStringLiteral("account-operation-feedback")))
                  ->text(),
              QStringLiteral("已退出登录。本机文件、收藏、历史和配对已保留。"));

    // The deletion confirmed deletes the account typed into the form.
    ASSERT_TRUE(spinUntil([&] { return screen.view->dialog() == nullptr; }));
    screen.presenter->setEmail(QStringLiteral("ann@example.com"));
    screen.presenter->setPassword(QStringLiteral("correct horse battery"));
    screen.presenter->setConfirmsDeletion(true);
    box = waitForDialog(screen, "account-deletion");
    ASSERT_TRUE(box);
    QTest::mouseClick(dialogButton(box, QMessageBox::DestructiveRole), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] {
        // The scripted account logs deletion as "delete email|password", so this proves the form's
        // typed values were used.
        return screen.account.calls.contains(
            QStringLiteral("delete ann@example.com|correct horse battery"));
    }));

    // A failure shows in the alert; its button clears it and nothing else opens.
    ASSERT_TRUE(spinUntil([&] { return screen.view->dialog() == nullptr; }));
    screen.account.outcome = [&screen](const QString &) {
        screen.account.s.error = QStringLiteral("密码不正确。");
    };
    screen.presenter->run(AccountAccessPresenter::Operation::SignIn);
    box = waitForDialog(screen, "account-alert");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("账户操作未完成"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("密码不正确。"));
    QTest::mouseClick(dialogButton(box, QMessageBox::RejectRole), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return screen.view->dialog() == nullptr; }));
    // Pressing the alert's button clears the presenter's issue, not only the dialog.
    EXPECT_FALSE(screen.presenter->issue());
    // The predicate never holds, so this only runs events for the 100 bound, giving a dialog that
    // would reopen late the chance to appear.
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(screen.view->dialog(), nullptr);
}

