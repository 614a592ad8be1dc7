#include "ui/portalimportchooser.h"

#include "core/localizedtext.h"
#include "platform/portalfilechooser.h"

#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace wm::PortalImportChooser {

namespace {

// Where the menu opens: below the control that asked for it, as that control's drop-down; for a
// whole window, at the pointer when it is over the window, else in the window's middle.
QPoint menuPlace(QWidget *anchor)
{
    if (!anchor)
        return QCursor::pos();
    if (!anchor->isWindow())
        return anchor->mapToGlobal(QPoint(0, anchor->height()));
    if (anchor->frameGeometry().contains(QCursor::pos()))
        return QCursor::pos();
    return anchor->mapToGlobal(anchor->rect().center());
}

} // namespace

bool offered()
{
    return platform::PortalFileChooser::opensFolders();
}

void pick(QWidget *anchor, std::function<void(QList<QUrl>)> chosen)
{
    auto *menu = new QMenu(anchor);
    menu->setObjectName(QStringLiteral("importKindMenu"));
    menu->setWindowTitle(tr8("导入文件或文件夹"));
    menu->setAccessibleName(menu->windowTitle());
    QAction *files = menu->addAction(tr8("导入文件…"));
    files->setObjectName(QStringLiteral("importFiles"));
    QAction *folders = menu->addAction(tr8("导入文件夹…"));
    folders->setObjectName(QStringLiteral("importFolders"));

    auto answer = std::make_shared<std::function<void(QList<QUrl>)>>(std::move(chosen));
    QPointer<QWidget> target(anchor);
    QObject::connect(menu, &QMenu::triggered, menu, [answer, target, folders](QAction *action) {
        if (!*answer)
            return;
        std::function<void(QList<QUrl>)> done = std::move(*answer);
        *answer = nullptr;
        QWindow *window = target ? target->window()->windowHandle() : nullptr;
        if (action == folders)
            platform::PortalFileChooser::openFolders(target, window, tr8("导入文件夹"),
                                                     std::move(done));
        else
            platform::PortalFileChooser::openFiles(target, window, tr8("导入文件"),
                                                   std::move(done));
    });
    // The menu hides before it reports the chosen entry: whether one was chosen is known a turn
    // later.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu, answer] {
        QTimer::singleShot(0, menu, [menu, answer] {
            if (*answer) {
                std::function<void(QList<QUrl>)> done = std::move(*answer);
                *answer = nullptr;
                done({});
            }
            menu->deleteLater();
        });
    });
    menu->popup(menuPlace(anchor));
}

} // namespace wm::PortalImportChooser
