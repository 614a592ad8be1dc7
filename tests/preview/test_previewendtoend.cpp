// The preview in the real main window under the X11 test session: Space on the selected history
// entry opens the preview, the arrows page through its items, and a click into the main window
// dismisses it and removes its export folder.
#include "app/history/historycolumn.h"
#include "app/history/historylistview.h"
#include "app/history/historypage.h"
#include "app/mainwindowclippreview.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "platform/desktopopener.h"
#include "preview/ui/clippreviewer.h"
#include "preview/ui/clippreviewwindow.h"
#include "previewfiles.h"
#include "screensfixture.h"
#include "support/receivermodeltestaccess.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace wm {
namespace {

struct NoOpener : DesktopOpener {
    bool openWithDefaultApplication(const QString &) override { return false; }
};

TEST(PreviewEndToEnd, SpaceOpensArrowsPageAndAClickIntoTheWindowDismisses)
{
    if (!qEnvironmentVariableIsSet("WM_TEST_SESSION"))
        GTEST_SKIP() << "needs the X11 test session";
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
    test::ScreensFixture f;

    // One stored entry of two items: a text and a picture.
    ReceivedClip clip = test::sampleClip(ClipboardKind::Text, QStringLiteral("会议纪要"),
                                         QStringLiteral("周五前提交"));
    ClipboardPayload payload;
    payload.id = clip.id;
    payload.createdAt = clip.createdAt;
    payload.sourceDevice = clip.sourceDevice;
    payload.items = {
        ClipboardItem{ClipboardKind::Text, QStringLiteral("text"), QString(),
                      QStringLiteral("会议纪要：周五前提交初稿").toUtf8()},
        ClipboardItem{ClipboardKind::Image, QStringLiteral("photo.png"), QString(),
                      test::pngClaiming(1, 1)},
    };
    clip.itemCount = 2;
    const QString payloadFile = f.model->storageDirectory() + QStringLiteral("/Received/") +
                                json::uuidText(clip.id) + QStringLiteral("/payload.json");
    test::writeBytes(payloadFile, payload.toJsonBytes());
    clip.payloadURL = QUrl::fromLocalFile(payloadFile);

    MainWindowClipPreview preview({f.model.get(),
                                  &f.desktopTools,
                                  f.preferences,
                                  &f.systemAppearance,
                                  std::make_shared<NoOpener>(),
                                  f.receiver.fileManager,
                                  {}});
    f.previewActions = &preview;
    MainWindowHost &window = f.show();
    ReceiverModelTestAccess(*f.model).setClips({clip});
    f.selection->setSelectedID(clip.id);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60'000));

    auto *page = qobject_cast<HistoryPage *>(window.page(QStringLiteral("剪贴板")));
    ASSERT_NE(page, nullptr);
    QWidget *list = page->column()->list()->viewport();
    ASSERT_TRUE(test::spinUntil([&] { return list->isVisible(); }));
    // A click into the list gives it the keys; then Space previews the selected entry.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(list->width() / 2, 30));
    f.selection->setSelectedID(clip.id);
    // Keys go where the window sends them: to its focus widget.
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : static_cast<QWidget *>(&window), Qt::Key_Space);
    ASSERT_TRUE(test::spinUntil([&] { return preview.previewer().preview() != nullptr; }))
        << f.model->error().value_or(QString()).toStdString();
    QPointer<ClipPreviewWindow> shown = preview.previewer().preview();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.data(), 60'000));
    EXPECT_EQ(shown->model().positionText(), QStringLiteral("1 / 2"));
    EXPECT_EQ(shown->model().fileName(), QStringLiteral("Wrenmantle-1.txt"));
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Wrenmantle-1.txt"));
    const QString exportFolder = QFileInfo(QFileInfo(shown->model().currentPath()).path()).path();
    ASSERT_TRUE(QFileInfo::exists(exportFolder));

    // The arrows page without wrapping.
    QTest::keyClick(shown.data(), Qt::Key_Right);
    EXPECT_EQ(shown->model().positionText(), QStringLiteral("2 / 2"));
    EXPECT_EQ(shown->model().fileName(), QStringLiteral("photo.png"));
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("photo.png")); // the window follows the page
    QTest::keyClick(shown.data(), Qt::Key_Right);
    EXPECT_EQ(shown->model().currentIndex(), 1);
    QTest::keyClick(shown.data(), Qt::Key_Left);
    EXPECT_EQ(shown->model().currentIndex(), 0);

    // A click into the main window closes the preview and its files go.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(list->width() / 2, 30));
    EXPECT_TRUE(test::spinUntil([&] { return shown.isNull(); }));
    EXPECT_EQ(preview.previewer().preview(), nullptr);
    EXPECT_FALSE(preview.previewer().presentationID().has_value());
    EXPECT_FALSE(QFileInfo::exists(exportFolder));
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

} // namespace
} // namespace wm
