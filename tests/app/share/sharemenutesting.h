#pragma once

// The application's share menus as tests find and use them.
#include "app/share/sharemenuwidget.h"
#include "core/localizedtext.h"

#include <QAction>
#include <QApplication>
#include <gtest/gtest.h>

namespace wm::test {

// The menus of ours on screen now.
inline QList<ShareMenuWidget *> openMenus()
{
    QList<ShareMenuWidget *> menus;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *menu = qobject_cast<ShareMenuWidget *>(widget); menu && menu->isVisible())
            menus << menu;
    }
    return menus;
}

// Closes every menu still up (a test's end).
inline void closeMenus()
{
    for (ShareMenuWidget *open : openMenus())
        open->hide();
    QCoreApplication::processEvents();
}

inline QAction *entry(const QMenu *menu, const char *title)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == tr8(title))
            return action;
    }
    return nullptr;
}

// Picks `title` the way a click does: the menu closes, then the entry triggers.
inline void pick(QMenu *menu, const char *title)
{
    QAction *action = entry(menu, title);
    ASSERT_NE(action, nullptr) << title;
    menu->hide();
    action->trigger();
}

} // namespace wm::test
