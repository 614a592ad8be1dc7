// The account screen's widget over a scripted account state, offscreen: every card rendered in
// light and dark for a reviewer (build/test-output/account/), Return in every field starting
// nothing, and the copy of the recovery code going out concealed.
#include "platform/pasteboard.h"
#include "scriptedaccountscreen.h"
#include "settings/ui/viewenvironment.h"
#include "sharing/ui/accountaccessview.h"
#include "support/renderpng.h"
#include "transport/transporttesthelpers.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

[[maybe_unused]] ::testing::Environment *const chineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

const QString code43 = QStringLiteral("abcdefghijABCDEFGHIJ0123456789_-abcdefghijk");

struct Screen {
    ScriptedAccount account;
    QList<PasteboardBundle> copies;
    std::unique_ptr<AccountAccessPresenter> presenter;
    std::unique_ptr<AccountAccessView> view;

    explicit Screen(const std::function<void(AccountScreenModel::State &)> &arrange = {})
    {
        account.s.configuration = emailConfiguration();
        account.s.isAvailable = true;
        account.s.profileID = QStringLiteral("id-ann");
        if (arrange)
            arrange(account.s);
        AccountAccessPresenter::Collaborators c;
        c.model = &account;
        c.writeClipboard = [this](const PasteboardBundle &bundle) {
            copies << bundle;
            return true;
        };
        c.share = [](QObject *, QList<platform::ShareItem>,
                     std::function<void(platform::ShareOutcome)> ended) { ended({}); };
        presenter = std::make_unique<AccountAccessPresenter>(c);
        view = std::make_unique<AccountAccessView>(*presenter);
        view->resize(490, 720);
    }
    QLineEdit *field(const char *name) const
    {
        return qobject_cast<QLineEdit *>(view->control(QLatin1String(name)));
    }
    QPushButton *button(const char *name) const
    {
        return qobject_cast<QPushButton *>(view->control(QLatin1String(name)));
    }
};

struct Render {
    const char *name;
    std::function<void(AccountScreenModel::State &)> arrange;
    std::function<void(Screen &)> act;
};

} // namespace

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
             st.recoveryCode = code43;
             st.hasFirebaseSession = true;
         },
         [](Screen &s) { s.presenter->setShowsRecoveryCode(true); }},
        {"management-no-code", [](auto &st) { st.binding = linkedBinding(); },
         [](Screen &s) { s.presenter->setShowsRecoveryCode(true); }},
    };
    for (const Render &r : renders) {
        Screen screen(r.arrange);
        screen.view->setPalette(ViewEnvironment::widgetPalette(GetParam()));
        ViewEnvironment::setColorScheme(screen.view.get(), GetParam());
        if (r.act)
            r.act(screen);
        const QImage image = screen.view->grab().toImage();
        EXPECT_TRUE(hasContent(image)) << r.name;
        const QString name = QStringLiteral("%1-%2.png")
                                 .arg(QLatin1String(r.name),
                                      GetParam() == ColorScheme::dark ? QStringLiteral("dark")
                                                                      : QStringLiteral("light"));
        EXPECT_TRUE(image.save(renderOutputPath(QStringLiteral("account"), name))) << r.name;
    }
}

INSTANTIATE_TEST_SUITE_P(BothSchemes, AccountViewRenders,
                         ::testing::Values(ColorScheme::light, ColorScheme::dark));

TEST(AccountView, ReturnStartsNothingAnywhere)
{
    Screen screen;
    screen.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.view.get(), 60'000));
    screen.account.calls.clear();
    screen.presenter->setEmail(QStringLiteral("ann@example.com"));
    screen.presenter->setPassword(QStringLiteral("correct horse battery"));
    ASSERT_TRUE(screen.button("primary")->isEnabled());
    for (const char *name : {"email", "password"}) {
        QLineEdit *edit = screen.field(name);
        ASSERT_TRUE(edit) << name;
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter);
    }
    screen.account.set([](auto &st) { st.needsRecovery = true; });
    screen.presenter->setRecoveryInput(code43);
    QTest::keyClick(screen.field("recovery-input"), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(screen.account.calls.isEmpty()) << qPrintable(screen.account.calls.join(u','));
    for (QPushButton *button : screen.view->findChildren<QPushButton *>())
        EXPECT_FALSE(button->autoDefault() || button->isDefault())
            << qPrintable(button->objectName());
}

TEST(AccountView, CopyingTheCodeGoesOutConcealed)
{
    Screen screen([](auto &st) {
        st.binding = linkedBinding();
        st.recoveryCode = code43;
    });
    screen.presenter->setShowsRecoveryCode(true);
    QTest::mouseClick(screen.button("copy-code"), Qt::LeftButton);
    ASSERT_EQ(screen.copies.size(), 1);
    EXPECT_TRUE(screen.copies.first().contains(QStringLiteral("org.nspasteboard.ConcealedType")));
    EXPECT_EQ(screen.copies.first().value(QStringLiteral("text/plain")), code43.toUtf8());
    EXPECT_EQ(screen.button("copy-code")->text(), QStringLiteral("已复制恢复码"));
}
