// What a screen reader walking the application finds: the open popups (a popup window like the
// tray window, a menu opened from a button) after the other windows, with their names and items,
// each where its parent says it is; nothing of them once they are closed.
#include "ui/popupaccessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace wm {
namespace {

// The names of the application's windows, in its order.
std::string windowNames()
{
    QAccessibleInterface *application = QAccessible::queryAccessibleInterface(qApp);
    QStringList names;
    for (int i = 0; i < application->childCount(); ++i) {
        QAccessibleInterface *window = application->child(i);
        EXPECT_EQ(application->indexOfChild(window), i);
        names << window->text(QAccessible::Name);
    }
    return names.join(QStringLiteral(" | ")).toStdString();
}

// The names of what `object` holds.
std::string childNames(QObject *object)
{
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(object);
    QStringList names;
    for (int i = 0; i < made->childCount(); ++i)
        names << made->child(i)->text(QAccessible::Name);
    return names.join(QStringLiteral(" | ")).toStdString();
}

TEST(PopupAccessibility, OpenPopupsAreAmongTheApplicationsWindowsUntilTheyClose)
{
    PopupAccessibility::listOpenPopups();
    QWidget main;
    main.setWindowTitle(QStringLiteral("Main"));
    auto *add = new QToolButton(&main);
    add->setAccessibleName(QStringLiteral("Add or Manage Favourites"));
    auto *menu = new QMenu(add);
    menu->addAction(QStringLiteral("New Folder"));
    menu->addAction(QStringLiteral("Import Files or Folders"));
    add->setMenu(menu);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    ASSERT_EQ(windowNames(), "Main");

    // A popup window of its own, as the tray window is.
    QWidget tray(nullptr, Qt::Popup);
    tray.setWindowTitle(QStringLiteral("Tray"));
    auto *column = new QVBoxLayout(&tray);
    column->addWidget(new QPushButton(QStringLiteral("Clipboard History")));
    tray.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tray));
    EXPECT_EQ(windowNames(), "Main | Tray");
    QAccessibleInterface *popup = QAccessible::queryAccessibleInterface(&tray);
    EXPECT_EQ(popup->parent(), QAccessible::queryAccessibleInterface(qApp));
    EXPECT_EQ(childNames(&tray), "Clipboard History");
    tray.hide();
    EXPECT_EQ(windowNames(), "Main");

    // A menu, opened as a button opens it, with its items.
    menu->popup(add->mapToGlobal(QPoint(0, add->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QAccessibleInterface *application = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_EQ(application->childCount(), 2);
    QAccessibleInterface *opened = application->child(1);
    EXPECT_EQ(opened->object(), menu);
    EXPECT_EQ(opened->role(), QAccessible::PopupMenu);
    EXPECT_EQ(application->indexOfChild(opened), 1);
    EXPECT_EQ(childNames(menu), "New Folder | Import Files or Folders");
    menu->hide();
    EXPECT_EQ(windowNames(), "Main");
}

} // namespace
} // namespace wm
