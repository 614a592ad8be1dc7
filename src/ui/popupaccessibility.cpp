/*
 * Makes open popup windows show up to assistive tools as extra children of the application's
 * accessible object. A factory gives the application a subclass that appends the popups after the
 * windows Qt itself lists. listOpenPopups installs that factory once and drops any interface
 * already cached, so the next query builds the subclass. Popups are looked up afresh on every
 * query, so counts and indices follow windows as they open and close.
 */
#include "ui/popupaccessibility.h"

#include <QAccessibleObject>
#include <QGuiApplication>
#include <QWindow>

namespace wm::PopupAccessibility {

namespace {

// What the open popup windows stand for, in the order of the application's windows.
QObjectList openPopups()
{
    QObjectList popups;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // Only visible top-level windows of type Qt::Popup whose accessible root has an object are
        // counted.
        if (window->type() != Qt::Popup || !window->isVisible())
            continue;
        if (QAccessibleInterface *root = window->accessibleRoot(); root && root->object())
            popups.append(root->object());
    }
    return popups;
}

class Application : public QAccessibleApplication {
public:
    int childCount() const override
    {
        return QAccessibleApplication::childCount() + int(openPopups().size());
    }

    QAccessibleInterface *child(int index) const override
    {
        const int windows = QAccessibleApplication::childCount();
        // Lower indices go to Qt's own children and the rest map into the popup list: with 2
        // windows and 1 popup, index 2 is the popup and index 3 gives null.
        if (index < windows)
            return QAccessibleApplication::child(index);
        const QObjectList popups = openPopups();
        index -= windows;
        return index < popups.size() ? QAccessible::queryAccessibleInterface(popups.at(index))
                                     : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const int window = QAccessibleApplication::indexOfChild(child);
        // A child Qt already knows keeps its own index, and a null child keeps Qt's answer.
        if (window >= 0 || !child)
            return window;
        const int popup = int(openPopups().indexOf(child->object()));
        // A child that is not an open popup gives -1; a popup's index comes after all of Qt's own
        // children.
        return popup < 0 ? -1 : QAccessibleApplication::childCount() + popup;
    }
};

QAccessibleInterface *applicationFactory(const QString &, QObject *object)
{
    // Only the application object gets the subclass; returning null leaves every other object to
    // the remaining factories.
    return object && object == QCoreApplication::instance() ? new Application : nullptr;
}

} // namespace

void listOpenPopups()
{
    // The static initialiser runs once, so the factory is installed once however often this is
    // called.
    static const bool installed = [] {
        QAccessible::installFactory(&applicationFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // An interface made before stays cached for the application's life: drop it so the next
    // query makes this one.
    if (QCoreApplication *application = QCoreApplication::instance()) {
        QAccessibleInterface *made = QAccessible::queryAccessibleInterface(application);
        // The cached interface is deleted only when it is not already the subclass, so repeated
        // calls keep the one in use.
        if (made && !dynamic_cast<Application *>(made))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

} // namespace wm::PopupAccessibility
