// The vault's and the quick shelf's import dialogs, where the session's desktop portal offers a
// file chooser: a small menu asks for files or folders, then the desktop's own open dialog for
// that kind through the portal (as the save dialogs are), several at once; a portal whose chooser
// cannot pick folders leaves the widget dialog that takes both. Against wrenmantle-fake-portal on
// the test session's bus.
#include "core/localizedtext.h"
#include "desktop/shelf/quickshelfview.h"
#include "support/fakeportalprocess.h"
#include "support/testhelpers.h"
#include "vault/browser/vaultbrowserpresenter.h"
#include "vault/ui/vaultbrowserview.h"
#include "vault/ui/vaultimportpicker.h"
#include "vault/vaultstore.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

namespace wm {
namespace {

class ImportPickers : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString reason = test::FakePortalProcess::unavailableReason(); !reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
        dir = test::makeTempDir();
        first = write(QStringLiteral("报价单.pdf"));
        second = write(QStringLiteral("notes.txt"));
        // A folder with a file and a subfolder holding another.
        tree = dir->filePath(QStringLiteral("项目资料"));
        write(QStringLiteral("项目资料/合同.pdf"));
        write(QStringLiteral("项目资料/图片/photo.png"));
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    QString write(const QString &name)
    {
        const QString path = dir->filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("contents");
        return path;
    }
    void startPortal(QStringList arguments = {})
    {
        arguments << QStringLiteral("--open") << first << QStringLiteral("--open") << second
                  << QStringLiteral("--open-folder") << tree;
        ASSERT_TRUE(portal.start(arguments)) << portal.errors().toStdString();
    }
    // The menu that asks what to import, once it is open.
    static QMenu *kindMenu()
    {
        QMenu *menu = nullptr;
        test::spinUntil(
            [&] {
                menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                return menu && menu->objectName() == QLatin1String("importKindMenu");
            },
            10'000);
        return menu;
    }
    // Clicks the menu's entry `name` ("importFiles", "importFolders"), or presses Escape.
    static void answerMenu(const char *name)
    {
        QMenu *menu = kindMenu();
        ASSERT_TRUE(menu);
        if (!name) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        auto *action = menu->findChild<QAction *>(QLatin1String(name));
        ASSERT_TRUE(action);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }

    std::unique_ptr<QTemporaryDir> dir;
    QString first, second, tree;
    test::FakePortalProcess portal;
};

TEST_F(ImportPickers, AFolderChosenInTheDesktopsDialogLandsInFavouritesWithItsTree)
{
    startPortal();
    VaultStore store(dir->filePath(QStringLiteral("Vault")));
    VaultBrowserPresenter presenter(store);
    QWidget root;
    auto *layout = new QVBoxLayout(&root);
    auto *view = new VaultBrowserView(presenter, {}, nullptr, &root);
    layout->addWidget(view);
    root.resize(760, 460);
    root.show();

    QPushButton *import = nullptr;
    for (QPushButton *button : view->findChildren<QPushButton *>())
        if (button->text() == tr8("导入文件或文件夹") && button->isVisible())
            import = button;
    ASSERT_TRUE(import);
    import->click();
    answerMenu("importFolders");
    ASSERT_TRUE(
        test::spinUntil([&] { return store.entries().size() == 4 && !store.isBusy(); }, 30'000))
        << store.entries().size();
    EXPECT_EQ(presenter.notice(), std::optional<QString>(tr8("已保存 1 项")));
    EXPECT_TRUE(
        portal.said().contains("OpenFile parent= title=导入文件夹 multiple=true directory=true\n"))
        << portal.said().toStdString();

    // The tree as the index on disk gives it to a store opened anew: name ← parent's name.
    VaultStore reread(dir->filePath(QStringLiteral("Vault")));
    QMap<QUuid, QString> names;
    for (const VaultEntry &entry : reread.entries())
        names.insert(entry.id, entry.name);
    QStringList edges;
    for (const VaultEntry &entry : reread.entries())
        edges << entry.name + QStringLiteral(" ← ") +
                     (entry.parentID ? names.value(*entry.parentID) : QStringLiteral("/"));
    edges.sort();
    EXPECT_EQ(edges, (QStringList{
                         QStringLiteral("photo.png ← 图片"), QStringLiteral("合同.pdf ← 项目资料"),
                         QStringLiteral("图片 ← 项目资料"), QStringLiteral("项目资料 ← /")}));
}

TEST_F(ImportPickers, BothAskFilesOrFoldersThenOpenTheDesktopsDialogOfThatKind)
{
    startPortal();
    const QList<QUrl> files{QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)};
    const QList<QUrl> folders{QUrl::fromLocalFile(tree)};
    struct Case {
        const char *picker;
        const char *entry; // none: Escape closes the menu
        QList<QUrl> expected;
        const char *asked; // the portal's line, or none
    };
    const QList<Case> cases{
        {"vault", "importFolders", folders, "title=导入文件夹 multiple=true directory=true"},
        {"vault", "importFiles", files, "title=导入文件 multiple=true directory=false"},
        {"vault", nullptr, {}, nullptr},
        {"shelf", "importFolders", folders, "title=导入文件夹 multiple=true directory=true"},
        {"shelf", "importFiles", files, "title=导入文件 multiple=true directory=false"},
        {"shelf", nullptr, {}, nullptr},
    };
    QWidget parent;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.picker) + " " + (c.entry ? c.entry : "Escape"));
        const int asked = portal.said().count("OpenFile ");
        std::optional<QList<QUrl>> answer;
        if (QLatin1String(c.picker) == QLatin1String("vault"))
            VaultImportPicker::pick(&parent, [&](QList<QUrl> urls) { answer = urls; });
        else
            QuickShelfView::chooseWithDialog(&parent,
                                             [&](const QList<QUrl> &urls) { answer = urls; });
        answerMenu(c.entry);
        if (c.asked) {
            ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }, 20'000));
            EXPECT_EQ(*answer, c.expected);
            EXPECT_TRUE(portal.said().endsWith(
                QByteArray("OpenFile parent= ").append(c.asked).append('\n')))
                << portal.said().toStdString();
        } else {
            // The menu closed without a choice: the vault hears "nothing", the shelf nothing.
            ASSERT_TRUE(test::spinUntil([] { return !QApplication::activePopupWidget(); }));
            QTest::qWait(200);
            if (QLatin1String(c.picker) == QLatin1String("vault"))
                EXPECT_EQ(answer, std::optional<QList<QUrl>>(QList<QUrl>()));
            else
                EXPECT_FALSE(answer.has_value());
        }
        EXPECT_EQ(portal.said().count("OpenFile "), asked + (c.asked ? 1 : 0));
    }
}

// A chooser older than its folder mode would show a dialog for files after "folders" was asked:
// the widget dialog stays, and takes a folder and a file together. (A ctest entry of its own,
// which sets WM_TEST_OLD_CHOOSER: the chooser's version is asked once per process.)
TEST_F(ImportPickers, OldChooserKeepsTheDialogThatTakesBoth)
{
    if (!qEnvironmentVariableIsSet("WM_TEST_OLD_CHOOSER"))
        GTEST_SKIP() << "runs in test_app_importpickers_oldchooser";
    startPortal({QStringLiteral("--file-chooser-version"), QStringLiteral("2")});
    const QList<QUrl> both{QUrl::fromLocalFile(second), QUrl::fromLocalFile(tree)};
    // Selects the folder and the file in the open widget dialog and presses its Open button.
    const auto chooseBoth = [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return false;
        dialog->setDirectory(dir->path());
        auto *view = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
        auto *model = view ? qobject_cast<QFileSystemModel *>(view->model()) : nullptr;
        if (!model)
            return false;
        if (!test::spinUntil([&] { return model->rowCount(model->index(dir->path())) >= 3; }))
            return false;
        view->clearSelection();
        for (const QString &path : {second, tree})
            view->selectionModel()->select(model->index(path),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        static_cast<QDialog *>(dialog)->accept(); // the dialog's own Open
        return true;
    };

    QWidget parent;
    std::optional<QList<QUrl>> vault;
    VaultImportPicker::pick(&parent, [&](QList<QUrl> urls) { vault = urls; });
    EXPECT_FALSE(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    ASSERT_TRUE(test::spinUntil(chooseBoth, 20'000));
    ASSERT_TRUE(test::spinUntil([&] { return vault.has_value(); }, 20'000));
    EXPECT_EQ(QSet<QUrl>(vault->begin(), vault->end()), QSet<QUrl>(both.begin(), both.end()));

    // The shelf's dialog runs modally: it is answered from the event loop it runs.
    bool shelfAnswered = false;
    QTimer::singleShot(0, [&] { shelfAnswered = test::spinUntil(chooseBoth, 20'000); });
    std::optional<QList<QUrl>> shelf;
    QuickShelfView::chooseWithDialog(&parent, [&](const QList<QUrl> &urls) { shelf = urls; });
    EXPECT_TRUE(shelfAnswered);
    ASSERT_TRUE(shelf.has_value());
    EXPECT_EQ(QSet<QUrl>(shelf->begin(), shelf->end()), QSet<QUrl>(both.begin(), both.end()));
    EXPECT_FALSE(portal.said().contains("OpenFile ")) << portal.said().toStdString();
}

} // namespace
} // namespace wm
