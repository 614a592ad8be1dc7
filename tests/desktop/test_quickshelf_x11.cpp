// The quick shelf on the X server of the test session: "复制" read back by xclip as another
// program, and the note written at once when the floating panel is hidden.
#include "desktop/panels/quickshelfpanel.h"
#include "desktop/shelf/quickshelfview.h"
#include "platform/preferences.h"
#include "platform/qtpasteboard.h"
#include "shelftestfixture.h"
#include "support/xclip.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace wm;
using namespace wm::test;

namespace {

class ShelfX11 : public ShelfFixture {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("WM_TEST_SESSION"))
            GTEST_SKIP() << "needs the X11 test session";
        ShelfFixture::SetUp();
        prefs = std::make_shared<Preferences>(dir->filePath(QStringLiteral("p.conf")));
    }

    // A shown floating panel holding the shelf.
    std::unique_ptr<QuickShelfPanel> showPanel(QuickShelfModel &shelf)
    {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(makeQuickShelfView(shelf, {&pasteboard, prefs, {}}, {}, true, content));
        auto panel = std::make_unique<QuickShelfPanel>(QGuiApplication::primaryScreen(), prefs,
                                                       content);
        panel->present();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get(), 60'000));
        return panel;
    }

    std::shared_ptr<Preferences> prefs;
    QtPasteboard pasteboard;
};

} // namespace

TEST_F(ShelfX11, CopyPutsTheNoteOnTheClipboard)
{
    writeNote("便笺 for xclip\nsecond line");
    QuickShelfModel &shelf = makeModel();
    auto panel = showPanel(shelf);
    auto *copy = panel->findChild<QPushButton *>(QStringLiteral("copy"));
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->isEnabled());
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(xclipClipboard(QStringLiteral("UTF8_STRING")), QByteArray("便笺 for xclip\nsecond line"));
}

TEST_F(ShelfX11, HidingThePanelSoonAfterTypingWritesTheNoteAtOnce)
{
    QuickShelfModel &shelf = makeModel(); // the delayed write would come only after an hour
    auto panel = showPanel(shelf);
    auto *editor = panel->findChild<QPlainTextEdit *>(QStringLiteral("note"));
    ASSERT_TRUE(editor);
    panel->activateWindow();
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("typed"));
    ASSERT_EQ(shelf.note(), QStringLiteral("typed"));
    EXPECT_FALSE(shelf.isSaved());
    QTest::qWait(100);
    EXPECT_EQ(noteOnDisk(), QByteArray());
    panel->hide();
    EXPECT_EQ(noteOnDisk(), "typed");
    EXPECT_TRUE(shelf.isSaved());
}

// Right after the panel comes up, typing on the real keyboard goes into the scratch note, without
// a click first.
TEST_F(ShelfX11, TypingRightAfterThePanelOpensGoesIntoTheNote)
{
    QuickShelfModel &shelf = makeModel();
    auto panel = showPanel(shelf);
    auto *editor = panel->findChild<QPlainTextEdit *>(QStringLiteral("note"));
    ASSERT_TRUE(editor);
    EXPECT_EQ(panel->focusWidget(), editor);
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get(), 60'000));
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("type"), QStringLiteral("typed at once")}),
              0);
    EXPECT_TRUE(test::spinUntil([&] { return shelf.note() == QStringLiteral("typed at once"); },
                                60'000))
        << shelf.note().toStdString();
}
