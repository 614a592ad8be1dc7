// The account screen as the relay setup form opens it, with its real widgets over the real
// account and sharing models, against the fake identity and sharing services on 127.0.0.1:
// register, open the mailed link, come back to the application and land on the management card;
// copy the recovery code to the X11 clipboard (read back by xclip) and save it through the share
// menu. Runs in the X11 test session.
#include "../sharing/accountmodels.h"
#include "app/accountaccessadapters.h"
#include "core/clipboardcapture.h"
#include "core/localizedtext.h"
#include "platform/httpclient.h"
#include "platform/qtpasteboard.h"
#include "support/fakesecretstore.h"
#include "support/fakesharingaccount.h"
#include "support/testhelpers.h"
#include "support/xclip.h"
#include "transport/transporttesthelpers.h"
#include "ui/pairingwidgets.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace wm {
namespace {

using namespace wm::test;

const QString apiKey = QStringLiteral("AIzaFakeKeyForTests_0123456789");
const QString email = QStringLiteral("ann@example.com");
const QString password = QStringLiteral("correct horse battery");

template <typename T = QWidget>
T *control(QWidget *sheet, const char *name)
{
    return sheet->findChild<T *>(QLatin1String(name));
}

bool shown(QWidget *sheet, const char *name)
{
    QWidget *widget = control(sheet, name);
    return widget && widget->isVisible();
}

// What is cut on the sheet: a card not seen from its top, or a text (or the content) shorter
// than the height it needs at its width.
QStringList cut(QDialog *sheet)
{
    QStringList result;
    auto *scroll = sheet->findChild<QScrollArea *>();
    if (!scroll)
        return {QStringLiteral("no scroll area")};
    if (scroll->verticalScrollBar()->value() != 0)
        result << QStringLiteral("not at the top");
    const auto needs = [](QWidget *widget) {
        return widget->hasHeightForWidth() ? widget->heightForWidth(widget->width())
                                           : widget->sizeHint().height();
    };
    if (scroll->widget()->height() < needs(scroll->widget()))
        result << QStringLiteral("content squeezed");
    for (QLabel *label : sheet->findChildren<QLabel *>()) {
        if (label->isVisible() && !label->text().isEmpty() && label->height() < needs(label))
            result << label->text();
    }
    return result;
}

// The sheet keeps its title, and once its layout settles a new card is seen from its top and
// nothing in it is cut (a short sheet scrolls instead).
void expectWhole(QDialog *sheet, const char *card)
{
    SCOPED_TRACE(card);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("账户与安全"));
    spinUntil([&] { return cut(sheet).isEmpty(); });
    EXPECT_EQ(cut(sheet), QStringList());
}

TEST(AccountScreenLive, RegisterVerifyComeBackAndKeepTheRecoveryCode)
{
    if (!qEnvironmentVariableIsSet("WM_TEST_SESSION"))
        GTEST_SKIP() << "needs the X11 test session";
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
    FakeSharingService sharingService;
    FakeIdentityService identityService{apiKey};
    FakeSharingAccount endpoints{sharingService, identityService};
    FakeSecretStore secrets;
    SharingIdentityStore store{secrets};
    const auto dir = makeTempDir();
    auto sharing = makeSharingModel(dir->filePath(QStringLiteral("Sharing")), store,
                                    sharingService, identityService);
    auto account = makeAccountModel(*sharing, store, sharingService, identityService);
    QtPasteboard pasteboard;
    QList<platform::ShareItem> shared;
    platform::ShareMenuOpener share = [&shared](QObject *, QList<platform::ShareItem> items,
                                                std::function<void(platform::ShareOutcome)> ended) {
        shared += items;
        ended({true, std::nullopt});
    };
    AccountSharingAccess access(*account, *sharing, pasteboard, share);

    QWidget window;
    window.resize(600, 400);
    window.show();
    QDialog *sheet = PairingWidgets::makeSheet(access.makeAccountView(nullptr), &window);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    // Opening loads the configuration: the sign-in form.
    ASSERT_TRUE(spinUntil([&] { return shown(sheet, "email") && !account->isBusy(); }));
    expectWhole(sheet, "sign-in");

    // Return in every field of the registration form sends nothing.
    QTest::mouseClick(control<QPushButton>(sheet, "mode-register"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return shown(sheet, "confirmation"); }));
    expectWhole(sheet, "register");
    identityService.clearRequests();
    const std::pair<const char *, QString> typed[] = {
        {"email", email}, {"password", password}, {"confirmation", password}};
    for (const auto &[name, text] : typed) {
        auto *field = control<QLineEdit>(sheet, name);
        ASSERT_TRUE(field) << name;
        field->setFocus();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter);
    }
    QApplication::processEvents();
    EXPECT_TRUE(identityService.requests().isEmpty());

    // Register: the verification card with the address, and a mail with its link.
    auto *primary = control<QPushButton>(sheet, "primary");
    // (Enabled once the account is idle again: the window taking focus may refresh it.)
    ASSERT_TRUE(spinUntil([&] { return primary->isEnabled(); }));
    QTest::mouseClick(primary, Qt::LeftButton);
    // The card shows once the account exists; the mail is sent after that: wait for the end of
    // the whole operation.
    ASSERT_TRUE(spinUntil([&] {
        return shown(sheet, "verification-email") && !account->isBusy() &&
               !identityService.mails().isEmpty();
    })) << qPrintable(account->error().value_or(QString()));
    EXPECT_EQ(control<QLabel>(sheet, "verification-email")->text(), email);
    expectWhole(sheet, "verification");
    ASSERT_EQ(identityService.mails().size(), 1);

    // The user opens the link in the mail, then comes back to the application.
    HttpRequest open;
    open.url = identityService.mails().first().link;
    ASSERT_EQ(waitForResult(FirebaseAccountClient::defaultTransport()(open)).status, 200);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(spinUntil([&] { return shown(sheet, "recovery-section"); }))
        << qPrintable(account->error().value_or(QString()));
    EXPECT_EQ(control<QLabel>(sheet, "method-email")->text(), email);
    expectWhole(sheet, "management");
    EXPECT_EQ(control<QLabel>(sheet, "account-operation-feedback")->text(),
              QStringLiteral("已登录。原有内容和配对已保留；可在账户详情保存恢复码。"));

    // The recovery code, shown, copied concealed, saved through the share menu.
    control<QToolButton>(sheet, "recovery-section")->click();
    ASSERT_TRUE(spinUntil([&] { return shown(sheet, "recovery-code"); }));
    const QString code = control<QLabel>(sheet, "recovery-code")->text();
    ASSERT_EQ(code, account->recoveryCode().value_or(QString()));
    ASSERT_EQ(code.size(), 43);
    QTest::mouseClick(control<QPushButton>(sheet, "copy-code"), Qt::LeftButton);
    EXPECT_EQ(control<QPushButton>(sheet, "copy-code")->text(), QStringLiteral("已复制恢复码"));
    const QList<QByteArray> targets = xclipClipboard(QStringLiteral("TARGETS")).split('\n');
    EXPECT_TRUE(targets.contains("org.nspasteboard.ConcealedType")) << targets.join(' ').data();
    EXPECT_EQ(QString::fromUtf8(xclipClipboard(QStringLiteral("UTF8_STRING"))), code);
    // What the history would take from the clipboard: nothing.
    EXPECT_EQ(ClipboardCapture::capture(pasteboard, pasteboard.changeCount(), QString()).kind,
              ClipboardCaptureResult::Kind::Ignored);

    QTest::mouseClick(control<QPushButton>(sheet, "save-code"), Qt::LeftButton);
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared.first().kind, platform::ShareItem::Kind::Text);
    EXPECT_EQ(shared.first().text, code);
    EXPECT_TRUE(dir->isValid());
    sheet->close();
}

} // namespace
} // namespace wm
