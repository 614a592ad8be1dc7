// The feedback sheet on the X11 clipboard: xclip, as another application, reads the copied
// report, and typing one character clears "已复制". Runs in the X11 test session.
#include "core/localizedtext.h"
#include "platform/desktopapplications.h"
#include "platform/qtpasteboard.h"
#include "settings/support/feedbackpresenter.h"
#include "settings/ui/feedbackview.h"
#include "support/testhelpers.h"
#include "support/xclip.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace wm {
namespace {

QString clipboardByXclip()
{
    return QString::fromUtf8(test::xclipClipboard(QStringLiteral("UTF8_STRING")));
}

// The sheet over the real X11 clipboard and the desktop's applications, shown.
class FeedbackX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("WM_TEST_SESSION"))
            GTEST_SKIP() << "needs the X11 test session";
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
        presenter = std::make_unique<FeedbackPresenter>(pasteboard, applications, nullptr,
                                                           FeedbackPresenter::current());
        view = std::make_unique<FeedbackView>(*presenter, nullptr);
        view->show();
    }
    void TearDown() override
    {
        view.reset();
        presenter.reset();
        L10n::setPreferredLanguagesOverride(std::nullopt);
    }

    QtPasteboard pasteboard;
    GioDesktopApplications applications;
    std::unique_ptr<FeedbackPresenter> presenter;
    std::unique_ptr<FeedbackView> view;
};

TEST_F(FeedbackX11, XclipReadsTheCopiedReportAndTypingClearsTheNotice)
{
    QTest::keyClicks(view->editor(), QStringLiteral("  copy me a+b "));
    ASSERT_EQ(presenter->draft(), QStringLiteral("  copy me a+b "));
    view->copyButton()->click();
    EXPECT_EQ(view->noticeLabel()->text(), QStringLiteral("已复制"));
    const QString copied = clipboardByXclip();
    EXPECT_EQ(copied, presenter->reportText());
    EXPECT_TRUE(copied.endsWith(QStringLiteral("\n\ncopy me a+b"))) << copied.toStdString();
    EXPECT_TRUE(copied.startsWith(QStringLiteral("Wrenmantle 意见反馈\n版本：0.1.0 (")));

    QTest::keyClick(view->editor(), Qt::Key_X);
    EXPECT_TRUE(view->noticeLabel()->isHidden());
    EXPECT_EQ(presenter->draft(), QStringLiteral("  copy me a+b x"));
}

// The sheet opens ready to write in: the editor has the keyboard, and real key presses (xdotool)
// land in the draft without a click.
TEST_F(FeedbackX11, TheEditorHasTheKeyboardWhenTheSheetOpens)
{
    view->activateWindow();
    EXPECT_EQ(view->focusWidget(), view->editor());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), 60'000));
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("type"), QStringLiteral("typed")}),
              0);
    EXPECT_TRUE(test::spinUntil([&] { return presenter->draft() == QStringLiteral("typed"); },
                                60'000))
        << presenter->draft().toStdString();
}

} // namespace
} // namespace wm
