#include "ui/comboboxaccessibility.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>

namespace wm::ComboBoxAccessibility {

namespace {

constexpr char namedProperty[] = "wmAccessibleComboBox";

class ComboBoxInterface : public QAccessibleWidget {
public:
    explicit ComboBoxInterface(QComboBox *combo) : QAccessibleWidget(combo, QAccessible::ComboBox)
    {}

    QComboBox *combo() const { return static_cast<QComboBox *>(object()); }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            if (const QString own = combo()->accessibleName(); !own.isEmpty())
                return own;
            // The label that names this box: the title whose buddy it is.
            const auto labels = relations(QAccessible::Label);
            for (const auto &[label, relation] : labels) {
                if (label) {
                    if (const QString title = label->text(QAccessible::Name); !title.isEmpty())
                        return title;
                }
            }
            return combo()->currentText();
        }
        case QAccessible::Value:
            return combo()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    // The list it opens, whose current row is the choice.
    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == combo()->view() ? 0 : -1;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = combo()->view()->isVisible();
        s.editable = combo()->isEditable();
        return s;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    void doAction(const QString &name) override
    {
        if (name != showMenuAction() && name != pressAction())
            return;
        if (combo()->view()->isVisible())
            combo()->hidePopup();
        else
            combo()->showPopup();
    }
};

QAccessibleInterface *comboFactory(const QString &, QObject *object)
{
    auto *combo = qobject_cast<QComboBox *>(object);
    if (combo && combo->property(namedProperty).toBool())
        return new ComboBoxInterface(combo);
    return nullptr;
}

} // namespace

void nameByTitle(QComboBox *combo, QLabel *title)
{
    static const bool installed = [] {
        QAccessible::installFactory(&comboFactory);
        return true;
    }();
    Q_UNUSED(installed);
    combo->setProperty(namedProperty, true);
    if (title)
        title->setBuddy(combo);
    // The choice is heard as the selected row of the list it opens, which the box itself selects
    // only when it opens: keep that row selected while it is closed too.
    const auto selectChoice = [combo] {
        QItemSelectionModel *selection = combo->view()->selectionModel();
        if (!selection)
            return;
        const QModelIndex choice = combo->model()->index(
            combo->currentIndex(), combo->modelColumn(), combo->rootModelIndex());
        // Selected only: the list's current row is what would say it has the focus.
        selection->select(choice, QItemSelectionModel::ClearAndSelect);
    };
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, selectChoice);
    selectChoice();
    // An interface made before the mark stays cached for the box's life: drop it so the next
    // query makes this one.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(combo);
    if (made && !dynamic_cast<ComboBoxInterface *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace wm::ComboBoxAccessibility
