#pragma once

#include <QAccessible>
#include <QStringList>
#include <QWidget>
#include <string>

namespace wm::test {

// The stops Tab reaches in `root`'s window part under `root` (itself included) that a screen
// reader hears as a nameless "filler": shown with `root`, enabled, taking the focus by Tab, read
// as a plain area (no control of a kind of its own) and without a name. Qt's scroll areas are
// such stops unless they are told to take no focus. (A part that hands its focus to another
// widget, the field of a spin box, is no stop of its own.) Each as its class and object name,
// joined by "; " (empty when there is none).
inline std::string namelessFillerStops(QWidget *root)
{
    QStringList found;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : widgets) {
        if (widget->window() != root->window() || !(widget->focusPolicy() & Qt::TabFocus) ||
            !widget->isEnabled() || (widget != root && !widget->isVisibleTo(root)) ||
            widget->focusProxy())
            continue;
        QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget);
        if (made && made->role() == QAccessible::Client &&
            made->text(QAccessible::Name).trimmed().isEmpty())
            found << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') +
                         widget->objectName();
    }
    return found.join(QStringLiteral("; ")).toStdString();
}

} // namespace wm::test
