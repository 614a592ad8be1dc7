// The feedback sheet through the desktop's real lookup of the mail handler: a fake handler in a
// temporary XDG tree records the link it gets; without one the sheet shows the mail error.
#include "core/localizedtext.h"
#include "platform/desktopapplications.h"
#include "settings/support/feedbackpresenter.h"
#include "settings/ui/feedbackview.h"
#include "support/fakepasteboard.h"
#include "support/privatexdgtree.h"
#include "support/testhelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <unistd.h>

namespace wm {
namespace {

// Every caller uses this as the same root: the script, the desktop files and mail.log all live
// under it.
QString xdgRoot()
{
    return test::privateXdgTree(QStringLiteral("wm-feedbackmail-"));
}
// Evaluated during static initialisation, so the tree is made before any test runs. SetUp fails
// each test if it came back empty.
const bool prepared = !xdgRoot().isEmpty();

// Like the other write helper, a failed ASSERT here returns only from this function.
void writeMailFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Once a handler is registered in this process it stays registered. The no-handler test checks
// this flag and skips.
bool handlerRegistered = false;

// A mail program that appends the link it was started with to "mail.log".
void registerFakeMailHandler()
{
    handlerRegistered = true;
    const QString root = xdgRoot();
    // The script writes "$1" to mail.tmp, then renames it to mail.log. mail.log therefore appears
    // only once the whole link is in it, and the test waits on its existence.
    const QString script = root + QStringLiteral("/mailer.sh");
    writeMailFile(script,
              QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1/mail.tmp' && mv '%1/mail.tmp' "
                             "'%1/mail.log'\n")
                  .arg(root)
                  .toUtf8());
    // Owner-only permissions that include execute, so the Exec line can run the script.
    QFile::setPermissions(script,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Desktop entry whose Exec passes the URL as %u. It declares itself a handler for the mailto
    // scheme.
    writeMailFile(root + QStringLiteral("/data/applications/fakemail.desktop"),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Fake Mail\nExec=%1 %u\n"
                             "MimeType=x-scheme-handler/mailto;\n")
                  .arg(script)
                  .toUtf8());
    // The MIME cache and the default-applications list both point the mailto scheme at the fake
    // entry.
    writeMailFile(root + QStringLiteral("/data/applications/mimeinfo.cache"),
              "[MIME Cache]\nx-scheme-handler/mailto=fakemail.desktop;\n");
    writeMailFile(root + QStringLiteral("/config/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/mailto=fakemail.desktop\n");
}

class FeedbackMail : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepared);
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    test::FakePasteboard pasteboard;
    // The real GIO lookup, so it finds the handler written under the private tree.
    GioDesktopApplications applications;
};

TEST_F(FeedbackMail, TheMailButtonStartsTheDesktopMailHandlerWithExactlyTheLink)
{
    // Registration has to come before the click that looks up the handler.
    registerFakeMailHandler();
    FeedbackPresenter presenter(pasteboard, applications, nullptr,
                                   {QStringLiteral("1.2"), std::nullopt, QStringLiteral("Linux")});
    FeedbackView view(presenter, nullptr);
    // A draft with a placeholder, a plus, a space, a second line of CJK text and an ampersand. The
    // handler must get exactly the encoded mailLink().
    view.editor()->setPlainText(QStringLiteral("{{0}} a+b c\n第二行 & more"));
    ASSERT_TRUE(view.mailButton()->isEnabled());
    view.mailButton()->click();
    const QString log = xdgRoot() + QStringLiteral("/mail.log");
    // The launch is asynchronous, so this polls until the script's rename has made mail.log
    // appear.
    ASSERT_TRUE(test::spinUntil([&] { return QFileInfo::exists(log); }));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), presenter.mailLink());
    EXPECT_TRUE(presenter.mailLink().contains(QStringLiteral("a%2Bb%20c")));
    EXPECT_FALSE(presenter.mailError().has_value());
    EXPECT_TRUE(view.mailErrorLabel()->isHidden());
}

// Run in a process of its own (see CMakeLists): no handler is registered there.
TEST_F(FeedbackMail, NoHandlerShowsTheMailErrorAndKeepsTheDraft)
{
    // When a handler was registered earlier in this process, the lookup would succeed and the test
    // could not see the error.
    if (handlerRegistered)
        GTEST_SKIP() << "a handler is registered in this process";
    FeedbackPresenter presenter(pasteboard, applications, nullptr,
                                   {QStringLiteral("1.2"), std::nullopt, QStringLiteral("Linux")});
    FeedbackView view(presenter, nullptr);
    view.editor()->setPlainText(QStringLiteral("no mail here"));
    // Without a handler, the label shows the presenter's error text and the editor keeps the
    // draft.
    view.mailButton()->click();
    EXPECT_EQ(presenter.mailError(),
              std::optional<QString>(
                  QStringLiteral("无法打开邮件 App。请复制或分享反馈报告，发送至上方邮箱。")));
    EXPECT_FALSE(view.mailErrorLabel()->isHidden());
    EXPECT_EQ(view.mailErrorLabel()->text(), *presenter.mailError());
    EXPECT_EQ(view.editor()->toPlainText(), QStringLiteral("no mail here"));
    // Copy still works.
    view.copyButton()->click();
    EXPECT_EQ(presenter.notice(), std::optional<QString>(QStringLiteral("已复制")));
}

} // namespace
} // namespace wm
