#include "ui/tabaccessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>

namespace wm::TabAccessibility {

namespace {

constexpr char tabProperty[] = "wmAccessibleTab";

class TabInterface : public QAccessibleWidget {
public:
    explicit TabInterface(QAbstractButton *button) : QAccessibleWidget(button, QAccessible::PageTab)
    {}

    QAbstractButton *button() const { return static_cast<QAbstractButton *>(object()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = button()->accessibleName();
            return name.isEmpty() ? button()->text() : name;
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = button()->isChecked();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }

    QStringList actionNames() const override
    {
        return button()->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }

    void doAction(const QString &name) override
    {
        if (name == pressAction() && button()->isEnabled())
            button()->click();
    }
};

QAccessibleInterface *tabFactory(const QString &, QObject *object)
{
    auto *button = qobject_cast<QAbstractButton *>(object);
    if (button && button->property(tabProperty).toBool())
        return new TabInterface(button);
    return nullptr;
}

} // namespace

void markAsTab(QAbstractButton *button)
{
    static const bool installed = [] {
        QAccessible::installFactory(&tabFactory);
        return true;
    }();
    Q_UNUSED(installed);
    button->setProperty(tabProperty, true);
    // An interface made before the mark (setText and the like announce themselves to assistive
    // tools while the button is being built) stays cached for the button's life; drop it so the
    // next query makes the tab's.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(button);
    if (made && !dynamic_cast<TabInterface *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace wm::TabAccessibility
