// A tour of every page and sheet of the main window in English, Japanese, Simplified and
// Traditional Chinese, at the window's default and its minimum size: each visible label and
// button holds its text (wrapped lines whole, one-line texts at full width and height), every
// shortened text ends in an ellipsis, no nameless filler takes the focus, the saved-files rows
// are as tall as their two lines, and each sheet's window is titled by its content. Runs under
// openbox with the real platform plugin (see CMakeLists); the screenshots go to
// <build>/test-output/screentour-<plugin>/.
#include "app/history/elidedlabel.h"
#include "app/mainwindowtoolbar.h"
#include "desktop/ui/shortcutrecorder.h"
#include "desktop/ui/shortcutsettingsview.h"
#include "screensfixture.h"
#include "settings/ui/settingsview.h"
#include "sharing/sharingmodel.h"
#include "sharing/ui/sharingparts.h"
#include "sharing/ui/sharingview.h"
#include "support/fakepasteboard.h"
#include "support/receivermodeltestaccess.h"
#include "support/renderpng.h"
#include "support/tabstops.h"
#include "vault/vaultstore.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace wm {
namespace {

constexpr QChar ellipsis(0x2026);

// A sharing model over nothing that answers (127.0.0.1:1): with an identity, a registered user
// whose refresh fails; without, a guest who has not started.
std::unique_ptr<SharingModel> offlineSharing(const QString &root, bool registered)
{
    std::optional<SharingIdentity> identity;
    if (registered) {
        identity = SharingIdentity::generate(QStringLiteral("wren"), QStringLiteral("Wren Li"));
        identity->registered = true;
    }
    SharingModel::Collaborators c;
    c.loadIdentity = [identity] { return identity; };
    c.saveIdentity = [](const SharingIdentity &) {};
    c.removeIdentity = [] {};
    c.makeAPI = [](const QString &token) {
        return SharingAPI(token, QUrl(QStringLiteral("http://127.0.0.1:1")));
    };
    return std::make_unique<SharingModel>(root, c);
}

// The height of the line `text` sets in `font`, fallback fonts included.
qreal lineHeight(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    const qreal height = line.height();
    layout.endLayout();
    return height;
}

// What the user cannot read under `root`: each entry names the widget's text and the fault.
QStringList unreadable(QWidget *root)
{
    QStringList faults;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        const auto fault = [&](const QString &what, const QString &text) {
            faults << QStringLiteral("%1 (%2 %3, %4×%5, wants %6×%7): %8")
                          .arg(what, QString::fromLatin1(widget->metaObject()->className()),
                               widget->objectName())
                          .arg(widget->width())
                          .arg(widget->height())
                          .arg(widget->sizeHint().width())
                          .arg(widget->sizeHint().height())
                          .arg(text);
        };
        if (!widget->isVisibleTo(root) || widget->width() <= 0 || widget->height() <= 0)
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            if (label->text().isEmpty() || !label->pixmap().isNull())
                continue;
            if (auto *elided = dynamic_cast<ElidedLabel *>(label)) {
                if (elided->text() != elided->fullText() && !elided->text().endsWith(ellipsis))
                    fault(QStringLiteral("shortened without an ellipsis"), elided->text());
                continue;
            }
            if (auto *clipped = dynamic_cast<SharingParts::ClippedLabel *>(label)) {
                const QStringList lines = clipped->shownLines();
                if (lines.join(QString()).simplified() != clipped->fullText().simplified() &&
                    !(!lines.isEmpty() && lines.last().endsWith(ellipsis)))
                    fault(QStringLiteral("shortened without an ellipsis"), clipped->fullText());
                continue;
            }
            if (label->wordWrap()) {
                if (label->heightForWidth(label->width()) > label->height() + 1)
                    fault(QStringLiteral("wrapped lines cut"), label->text());
                continue;
            }
            if (label->text().contains(ellipsis))
                continue; // shortened on purpose by its owner
            const QSize wanted = label->sizeHint();
            if (wanted.width() > label->width() + 1)
                fault(QStringLiteral("narrower than its text"), label->text());
            else if (wanted.height() > label->height() + 1)
                fault(QStringLiteral("lower than its text"), label->text());
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            if (button->text().isEmpty())
                continue;
            if (auto *tab = qobject_cast<SectionTab *>(button);
                tab && tab->shownTitle() != tab->text())
                fault(QStringLiteral("tab title shortened"), tab->shownTitle());
            const QSize wanted = button->sizeHint();
            if (wanted.width() > button->width() + 1)
                fault(QStringLiteral("button narrower than its text"), button->text());
            else if (wanted.height() > button->height() + 1)
                fault(QStringLiteral("button lower than its text"), button->text());
        }
    }
    return faults;
}

struct Look {
    const char *language; // as the desktop names it
    const char *code;     // in file names
    bool minimum;         // the window's minimum size, else its default size
};

std::string lookName(const ::testing::TestParamInfo<Look> &info)
{
    std::string name = info.param.code;
    for (char &c : name)
        if (c == '-')
            c = '_';
    return name + (info.param.minimum ? "_Minimum" : "_Default");
}

class ScreenTour : public ::testing::TestWithParam<Look> {
protected:
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QString::fromLatin1(GetParam().language)});
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    QSize windowSize() const
    {
        return GetParam().minimum ? MainWindowPresenter::minimumSize
                                  : MainWindowPresenter::defaultSize;
    }

    // Waits for the layout passes (and, under a window manager, the sizes it applies), then
    // records what cannot be read and saves the screenshot.
    void check(QWidget *widget, const QString &name)
    {
        // Widgets added to a shown window appear a turn of the event loop later (rows made anew
        // after a change, for one): until then they are not visible and would not be checked.
        QTest::qWait(50);
        test::spinUntil([&] { return unreadable(widget).isEmpty(); }, 1500);
        const QStringList faults = unreadable(widget);
        EXPECT_TRUE(faults.isEmpty())
            << name.toStdString() << ":\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
        // Tab reaches no nameless filler either (an area that scrolls, taking the focus itself).
        EXPECT_EQ(test::namelessFillerStops(widget), "") << name.toStdString();
        // A sheet just opened may not have been laid out and painted yet on a loaded machine.
        QImage image;
        EXPECT_TRUE(test::spinUntil(
            [&] {
                image = widget->grab().toImage();
                return test::hasContent(image);
            },
            10'000))
            << name.toStdString();
        const QString path = test::renderOutputPath(
            QStringLiteral("screentour-") + QGuiApplication::platformName(),
            QStringLiteral("%1-%2-%3.png")
                .arg(QString::fromLatin1(GetParam().code),
                     GetParam().minimum ? QStringLiteral("minimum") : QStringLiteral("default"),
                     name));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }

    void showAtSize(MainWindowHost &window)
    {
        window.resize(windowSize());
        test::spinUntil([&] { return window.size() == windowSize(); }, 5000);
        EXPECT_EQ(window.size(), windowSize());
    }
};

TEST_P(ScreenTour, EveryPageAndSheetReadsWhole)
{
    const std::unique_ptr<QTemporaryDir> dir = test::makeTempDir();
    VaultStore vault(dir->filePath(QStringLiteral("Vault")));
    test::FakePasteboard pasteboard;
    test::ScreensFixture f;
    f.vaultStore = &vault;
    f.pasteboard = &pasteboard;
    f.sharingModel = offlineSharing(dir->filePath(QStringLiteral("Sharing")), false);
    const auto [note, file] =
        test::sampleNoteAndFile(QStringLiteral("季度报告 Quarterly.pdf"), QStringLiteral("1.2 MB"));
    ReceiverModelTestAccess(*f.model).setClips({note, file});
    ReceiverModelTestAccess(*f.model).setSavedIDs({note.id});
    MainWindowHost &window = f.show();
    showAtSize(window);
    MainWindowToolbar *toolbar = window.toolbar();
    check(toolbar, QStringLiteral("toolbar"));

    const auto open = [&](const QString &section) {
        toolbar->tab(section)->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(f.model->section(), section);
        return window.currentPage();
    };

    open(QStringLiteral("剪贴板"));
    check(&window, QStringLiteral("history"));

    // Favourites: the saved files empty, then with a folder and a file, then the clips.
    open(QStringLiteral("收藏"));
    f.screens().window().setFavoritesSection(QString::fromUtf8(MainWindow::savedFilesTab));
    check(&window, QStringLiteral("saved-files-empty"));
    const VaultEntry folder =
        test::waitForResult(vault.createFolder(QStringLiteral("项目资料 Project files"), {}));
    test::waitForResult(vault.saveText(QStringLiteral("周五前提交初稿"),
                                       QStringLiteral("会议纪要 Meeting notes.txt"), {}));
    test::waitForResult(vault.saveText(QStringLiteral("x"), QStringLiteral("内页.txt"), folder.id));
    QListWidget *rows = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (QListWidget *list : window.currentPage()->findChildren<QListWidget *>())
            if (list->isVisible() && list->count() == 2)
                rows = list;
        return rows != nullptr;
    }));
    // Each row is as tall as its name and its second line (the count or the size) set in the
    // fonts that draw them, so no second line runs under the next row.
    for (int row = 0; row < rows->count(); ++row) {
        const QModelIndex index = rows->model()->index(row, 0);
        QFont name = rows->font();
        name.setPointSizeF(13);
        QFont small = rows->font();
        small.setPointSizeF(11);
        const qreal needed = lineHeight(index.data(Qt::DisplayRole).toString(), name) +
                             lineHeight(index.data(Qt::UserRole + 1).toString(), small);
        EXPECT_GE(rows->visualRect(index).height(), needed)
            << index.data(Qt::DisplayRole).toString().toStdString();
        if (row > 0) {
            EXPECT_GE(rows->visualRect(index).top(),
                      rows->visualRect(rows->model()->index(row - 1, 0)).bottom());
        }
    }
    check(&window, QStringLiteral("saved-files"));
    f.screens().window().setFavoritesSection(QString::fromUtf8(MainWindow::savedClipsTab));
    check(&window, QStringLiteral("saved-clips"));

    open(QStringLiteral("设备"));
    check(&window, QStringLiteral("devices"));

    open(QStringLiteral("分享"));
    check(&window, QStringLiteral("sharing-welcome"));

    // Settings, and each of its sheets; a sheet's window is titled by what it shows.
    open(QStringLiteral("设置"));
    check(&window, QStringLiteral("settings"));
    auto *settings = window.currentPage()->findChild<SettingsView *>();
    if (!settings)
        settings = qobject_cast<SettingsView *>(window.currentPage());
    ASSERT_NE(settings, nullptr);
    using Sheet = SettingsPagePresenter::SettingsSheet;
    const struct {
        Sheet sheet;
        const char *name;
    } sheets[] = {
        {Sheet::help, "help"},       {Sheet::feedback, "feedback"},   {Sheet::account, "account"},
        {Sheet::support, "tip-jar"}, {Sheet::background, "guide"},    {Sheet::icon, "icon"},
        {Sheet::palette, "theme"},   {Sheet::shortcuts, "shortcuts"},
    };
    for (const auto &s : sheets) {
        const QString name = QString::fromLatin1(s.name);
        settings->presenter().openSheet(s.sheet);
        QCoreApplication::processEvents();
        QDialog *sheet = settings->openSheet();
        ASSERT_NE(sheet, nullptr) << s.name;
        ASSERT_TRUE(test::spinUntil([&] { return sheet->isVisible(); }, 5000)) << s.name;
        EXPECT_FALSE(sheet->windowTitle().isEmpty()) << s.name;
        EXPECT_NE(sheet->windowTitle(), QStringLiteral("Wrenmantle")) << s.name;
        check(sheet, QStringLiteral("sheet-") + name);
        if (s.sheet == Sheet::shortcuts) {
            // A refused combination: the message goes under its row, and the sheet grows.
            auto *shortcuts = sheet->findChild<ShortcutSettingsView *>();
            ASSERT_NE(shortcuts, nullptr);
            shortcuts->setBeep([] {});
            QWidget *row = sheet->findChild<QWidget *>(QStringLiteral("row-history"));
            ASSERT_NE(row, nullptr);
            row->findChild<QAbstractButton *>(QStringLiteral("combination"))->click();
            ASSERT_TRUE(test::spinUntil(
                [&] { return shortcuts->recorder() && shortcuts->recorder()->hasFocus(); }));
            QTest::keyClick(shortcuts->recorder(), Qt::Key_K, Qt::MetaModifier);
            ASSERT_TRUE(test::spinUntil([&] {
                QWidget *now = sheet->findChild<QWidget *>(QStringLiteral("row-history"));
                return now && now->findChild<QLabel *>(QStringLiteral("issue"));
            }));
            check(sheet, QStringLiteral("sheet-shortcuts-refused"));
            // The row keeps its own height: the message is below the title and the button.
            QWidget *refused = sheet->findChild<QWidget *>(QStringLiteral("row-history"));
            auto *issue = refused->findChild<QLabel *>(QStringLiteral("issue"));
            for (QAbstractButton *button : refused->findChildren<QAbstractButton *>()) {
                if (button->isVisible()) {
                    EXPECT_LE(button->geometry().bottom(), issue->geometry().top());
                }
            }
        }
        sheet->done(QDialog::Rejected);
        ASSERT_TRUE(test::spinUntil([&] { return settings->openSheet() == nullptr; }, 5000))
            << s.name;
    }

    // A registered user's empty inbox (the service cannot be reached), in the sharing page as
    // the main window holds it.
    std::unique_ptr<SharingModel> registered =
        offlineSharing(dir->filePath(QStringLiteral("Registered")), true);
    QWidget holder;
    holder.setPalette(window.palette());
    auto *column = new QVBoxLayout(&holder);
    column->setContentsMargins(0, 0, 0, 0);
    SharingView::Services services;
    services.preferences = f.preferences;
    column->addWidget(new SharingView(*registered, services, &holder));
    holder.resize(window.centralWidget() ? window.centralWidget()->size() : window.size());
    holder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder, 30'000));
    test::spinUntil([&] { return !registered->isRefreshing(); });
    check(&holder, QStringLiteral("sharing-inbox-empty"));
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenTour,
                         ::testing::Values(Look{"en", "en", false}, Look{"en", "en", true},
                                           Look{"ja", "ja", false}, Look{"ja", "ja", true},
                                           Look{"zh-CN", "zh-Hans", false},
                                           Look{"zh-CN", "zh-Hans", true},
                                           Look{"zh-TW", "zh-Hant", false},
                                           Look{"zh-TW", "zh-Hant", true}),
                         lookName);

} // namespace
} // namespace wm
