/*
 * Gives checkable buttons an accessible interface whose action is Press, which clicks the button,
 * instead of Toggle. PressableButtonInterface supplies the name and the action. mark installs each
 * factory once, tags the button with its property, and drops any interface already cached, so the
 * next query goes through the factory.
 */
#include "ui/buttonaccessibility.h"

#include <QSet>

namespace wm {

PressableButtonInterface::PressableButtonInterface(QAbstractButton *button, QAccessible::Role role)
    : QAccessibleWidget(button, role)
{}

QString PressableButtonInterface::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name) {
        const QString name = button()->accessibleName();
        // An empty accessible name falls back to the button's visible text.
        return name.isEmpty() ? button()->text() : name;
    }
    return QAccessibleWidget::text(t);
}

QStringList PressableButtonInterface::actionNames() const
{
    // A disabled button offers no action, and doAction ignores it too.
    return button()->isEnabled() ? QStringList{pressAction()} : QStringList{};
}

void PressableButtonInterface::doAction(const QString &name)
{
    if (name == pressAction() && button()->isEnabled())
        button()->click();
}

void ButtonAccessibility::mark(QAbstractButton *button, const char *mark,
                               QAccessible::InterfaceFactory factory)
{
    // Remembers installed factories, so many buttons of one kind install their factory only once.
    static QSet<QAccessible::InterfaceFactory> installed;
    if (!installed.contains(factory)) {
        QAccessible::installFactory(factory);
        installed.insert(factory);
    }
    button->setProperty(mark, true);
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(button);
    // An interface our factory already made is kept; only a foreign one is dropped.
    if (made && !dynamic_cast<PressableButtonInterface *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace wm
