// The vault's and the quick shelf's import dialogs, where the session's desktop portal offers a
// file chooser: the desktop's own open dialog through the portal (as the save dialogs are), several
// files at once, against wrenmantle-fake-portal on the test session's bus.
#include "core/localizedtext.h"
#include "desktop/shelf/quickshelfview.h"
#include "support/fakeportalprocess.h"
#include "support/testhelpers.h"
#include "vault/ui/vaultimportpicker.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

namespace wm {
namespace {

TEST(ImportPickers, UseTheDesktopsOwnOpenDialogThroughThePortal)
{
    if (const QString reason = test::FakePortalProcess::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
    auto dir = test::makeTempDir();
    const QString first = dir->filePath(QStringLiteral("报价单.pdf"));
    const QString second = dir->filePath(QStringLiteral("notes.txt"));
    for (const QString &path : {first, second}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("contents");
    }
    test::FakePortalProcess portal;
    ASSERT_TRUE(portal.start({QStringLiteral("--open"), first, QStringLiteral("--open"), second}))
        << portal.errors().toStdString();
    const QList<QUrl> expected{QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)};

    QWidget parent;
    // A widget dialog in its place would wait for a click that never comes: it is closed, so the
    // test ends with an empty answer instead.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start(3000);

    std::optional<QList<QUrl>> vault;
    VaultImportPicker::pick(&parent, [&](QList<QUrl> urls) { vault = urls; });
    ASSERT_TRUE(test::spinUntil([&] { return vault.has_value(); }, 20'000));
    EXPECT_EQ(*vault, expected);

    std::optional<QList<QUrl>> shelf;
    QuickShelfView::chooseWithDialog(&parent, [&](const QList<QUrl> &urls) { shelf = urls; });
    ASSERT_TRUE(test::spinUntil([&] { return shelf.has_value(); }, 20'000));
    EXPECT_EQ(*shelf, expected);

    EXPECT_EQ(portal.said().count("OpenFile parent= title=导入文件或文件夹 multiple=true\n"), 2)
        << portal.said().toStdString();
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

} // namespace
} // namespace wm
