// The settings page widget over fake models, rendered offscreen light and dark to
// <build>/test-output/settingspage/: without and with a sharing profile, and the storage card
// with its error line; sheets the page cannot make are announced and count as closed.
#include "core/localizedtext.h"
#include "platform/preferences.h"
#include "settings/page/settingspagepresenter.h"
#include "settings/themecolors.h"
#include "settings/ui/settingsview.h"
#include "settingspagefakes.h"
#include "support/renderpng.h"
#include "ui/viewenvironment.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace wm {
namespace {

class SettingsPageRender : public ::testing::TestWithParam<ColorScheme>,
                           public test::SettingsPageFakes {
protected:
    std::unique_ptr<SettingsView> makeView()
    {
        SettingsView::Parts parts;
        parts.preferences = preferences;
        parts.makeSheet = [this](SettingsView::SettingsSheet sheet,
                                 QWidget *parent) -> QDialog * {
            if (sheet == SettingsView::SettingsSheet::account)
                return nullptr;
            auto *dialog = new QDialog(parent);
            opened << dialog;
            return dialog;
        };
        parts.notice = [this](const QString &sentence) { notices << sentence; };
        auto view = std::make_unique<SettingsView>(*presenter, std::move(parts));
        ViewEnvironment::setColorScheme(view.get(), GetParam());
        view->setPalette(ViewEnvironment::widgetPalette(GetParam()));
        view->resize(760, 1120);
        return view;
    }

    QString name(const char *what) const
    {
        return QString::fromLatin1(what) + QLatin1Char('-') +
               (GetParam() == ColorScheme::dark ? QStringLiteral("dark")
                                                : QStringLiteral("light")) +
               QStringLiteral(".png");
    }

    QList<QDialog *> opened;
    QStringList notices;
};

QString labelText(QWidget &root, const char *name)
{
    auto *label = root.findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
}

TEST_P(SettingsPageRender, PageWithoutAndWithAProfileAndTheStorageErrorLine)
{
    receiver.clips = 12;
    auto view = makeView();
    view->show();
    QApplication::processEvents();
    EXPECT_EQ(storage.started, 1); // appearing measures once
    EXPECT_EQ(login.refreshes, 1);
    EXPECT_EQ(view->column()->width(), SettingsView::maximumColumnWidth); // 760 wide page
    EXPECT_EQ(labelText(*view, "accountName"), QStringLiteral("我的空间"));
    EXPECT_EQ(labelText(*view, "vaultBytes"), QStringLiteral("计算中…"));
    EXPECT_EQ(labelText(*view, "historyCount"), QStringLiteral("12 条"));
    EXPECT_EQ(labelText(*view, "versionText"), QStringLiteral("0.1.0 (42)"));
    storage.succeed({0, 3'400'000, 120'000, 52'000'000});
    QApplication::processEvents();
    EXPECT_EQ(labelText(*view, "vaultBytes"), QStringLiteral("52 MB"));
    const QImage plain = view->grab().toImage();
    EXPECT_EQ(plain.pixelColor(2, plain.height() - 3), ThemeColors::background(GetParam()));
    ASSERT_TRUE(plain.save(test::renderOutputPath(QStringLiteral("settingspage"), name("page"))));

    profile.set(test::FakeSettingsProfile::Names{QStringLiteral("wren"), QStringLiteral("Wren Li")});
    receiver.paired = true;
    Q_EMIT receiver.changed();
    QApplication::processEvents();
    EXPECT_EQ(labelText(*view, "accountName"), QStringLiteral("Wren Li"));
    EXPECT_EQ(labelText(*view, "accountHandle"), QStringLiteral("@wren"));
    ASSERT_TRUE(view->grab().toImage().save(
        test::renderOutputPath(QStringLiteral("settingspage"), name("page-profile"))));

    // A failed measurement keeps the sizes and shows the error line with "重试".
    view->findChild<QPushButton *>(QStringLiteral("retryButton"))->click(); // hidden: no effect
    presenter->loadStorageUsage();
    storage.fail(QStringLiteral("无法读取“Vault/Objects”：Permission denied"));
    QApplication::processEvents();
    EXPECT_TRUE(view->findChild<QWidget *>(QStringLiteral("storageErrorRow"))->isVisible());
    EXPECT_EQ(labelText(*view, "vaultBytes"), QStringLiteral("52 MB"));
    ASSERT_TRUE(view->grab().toImage().save(
        test::renderOutputPath(QStringLiteral("settingspage"), name("page-storage-error"))));
    view->findChild<QPushButton *>(QStringLiteral("retryButton"))->click();
    EXPECT_FALSE(view->findChild<QPushButton *>(QStringLiteral("retryButton"))->isEnabled());
    storage.succeed({0, 0, 0, 0});
    QApplication::processEvents();
    EXPECT_FALSE(view->findChild<QWidget *>(QStringLiteral("storageErrorRow"))->isVisible());
}

TEST_P(SettingsPageRender, EverySheetCloseMeasuresAndAMissingSheetIsAnnounced)
{
    auto view = makeView();
    view->show();
    storage.succeed({});
    view->findChild<QPushButton *>(QStringLiteral("helpButton"))->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(view->openSheet(), opened.last());
    EXPECT_EQ(opened.last()->objectName(), QStringLiteral("helpSheet"));
    opened.last()->reject();
    EXPECT_EQ(storage.started, 2);
    storage.succeed({});

    view->findChild<QPushButton *>(QStringLiteral("feedbackRow"))->click();
    ASSERT_EQ(opened.size(), 2);
    opened.last()->accept();
    EXPECT_EQ(storage.started, 3);
    storage.succeed({});

    // The account sheet is not part of this build: the notice, then it counts as closed.
    view->findChild<QPushButton *>(QStringLiteral("accountCard"))->click();
    EXPECT_EQ(notices, QStringList{tr8("这一部分尚未完成。")});
    EXPECT_TRUE(test::spinUntil([&] { return storage.started == 4; }));
    EXPECT_FALSE(presenter->sheet().has_value());
}

INSTANTIATE_TEST_SUITE_P(Schemes, SettingsPageRender,
                         ::testing::Values(ColorScheme::light, ColorScheme::dark));

// Every row a screen reader can reach says what it is: a switch by its title (its state word is
// its value), the device row by what it offers now.
using SettingsPageNames = SettingsPageRender;

TEST_P(SettingsPageNames, EveryButtonAndSwitchIsNamedByItsRow)
{
    auto view = makeView();
    view->show();
    storage.succeed({});
    QApplication::processEvents();
    const auto nameOf = [&](const char *objectName) {
        auto *widget = view->findChild<QWidget *>(QString::fromLatin1(objectName));
        QAccessibleInterface *made =
            widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
        return made ? made->text(QAccessible::Name) : QStringLiteral("<none>");
    };
    EXPECT_EQ(nameOf("deviceSwitch"), QStringLiteral("已配对设备连接"));
    EXPECT_EQ(nameOf("deviceLink"), QStringLiteral("连接设备"));
    receiver.paired = true;
    Q_EMIT receiver.changed();
    QApplication::processEvents();
    EXPECT_EQ(nameOf("deviceLink"), QStringLiteral("管理设备连接"));

    // Every button, and whatever else Tab stops at, is named (never by its state word).
    const QStringList stateWords = {tr8("已开启"), tr8("已关闭")};
    for (QWidget *widget : view->findChildren<QWidget *>()) {
        const bool reachable =
            qobject_cast<QAbstractButton *>(widget) || (widget->focusPolicy() & Qt::TabFocus);
        if (!reachable || !widget->isVisibleTo(view.get()))
            continue;
        const QString name = QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
        EXPECT_FALSE(name.isEmpty())
            << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        EXPECT_FALSE(stateWords.contains(name)) << widget->objectName().toStdString();
    }
}

// A screen reader hears each switch's state and works every control of the appearance card
// through its accessible action, as a click would.
TEST_P(SettingsPageNames, SwitchesReadTheirStateAndTheirActionsAsAClick)
{
    receiver.setClipboardRecording(true);
    auto view = makeView();
    view->show();
    storage.succeed({});
    QApplication::processEvents();
    const auto made = [&](const QString &objectName) {
        auto *widget = view->findChild<QWidget *>(objectName);
        return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    };
    const auto act = [&](const QString &objectName) {
        QAccessibleActionInterface *action = made(objectName)->actionInterface();
        ASSERT_NE(action, nullptr);
        ASSERT_FALSE(action->actionNames().isEmpty()) << objectName.toStdString();
        action->doAction(action->actionNames().first());
        QApplication::processEvents();
    };

    struct Switch {
        const char *name;
        bool on;
    };
    for (const Switch &c : {Switch{"relaySwitch", true}, Switch{"loginSwitch", false}}) {
        QAccessibleInterface *row = made(QString::fromLatin1(c.name));
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(row->role(), QAccessible::CheckBox) << c.name;
        EXPECT_TRUE(row->state().checkable) << c.name;
        EXPECT_EQ(bool(row->state().checked), c.on) << c.name;
    }
    // The action asks the owner like a click; the row shows what the owner holds.
    act(QStringLiteral("relaySwitch"));
    EXPECT_FALSE(receiver.recording);
    EXPECT_FALSE(made(QStringLiteral("relaySwitch"))->state().checked);
    act(QStringLiteral("loginSwitch"));
    EXPECT_EQ(login.requests, QList<bool>{true});
    EXPECT_FALSE(made(QStringLiteral("loginSwitch"))->state().checked); // not yet approved

    for (const char *value : {"dark", "light", "system", "dark"}) {
        const QString segment = QStringLiteral("appearance-") + QString::fromLatin1(value);
        act(segment);
        EXPECT_EQ(presenter->appearance(), QString::fromLatin1(value));
        EXPECT_TRUE(made(segment)->state().checked) << value;
    }
}

INSTANTIATE_TEST_SUITE_P(Light, SettingsPageNames, ::testing::Values(ColorScheme::light));

// The page in a window lower than the page, under a tab that holds the keyboard (as the main
// window's section tabs do): Page Down and Page Up scroll the page, which keeps no stop of its
// own.
using SettingsPageKeys = SettingsPageRender;

TEST_P(SettingsPageKeys, PageDownFromATabAboveThePageScrollsIt)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *tab = new QPushButton(QStringLiteral("Settings"));
    column->addWidget(tab);
    std::unique_ptr<SettingsView> owned = makeView();
    SettingsView *view = owned.release();
    column->addWidget(view, 1);
    window.resize(760, 420);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *area = view->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(area, nullptr);
    EXPECT_FALSE(area->focusPolicy() & Qt::TabFocus);
    QScrollBar *bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), bar->pageStep());

    tab->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tab, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), bar->pageStep());
    QTest::keyClick(tab, Qt::Key_PageUp);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(QApplication::focusWidget(), tab);
}

INSTANTIATE_TEST_SUITE_P(Light, SettingsPageKeys, ::testing::Values(ColorScheme::light));

} // namespace
} // namespace wm
