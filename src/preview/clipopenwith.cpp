/*
 * Builds the "open with" menu entries: the default application first and only once, then the
 * others in their given order, cut off at maximumItems, with titles stripped of ".app" and the
 * default marked.
 */
#include "preview/clipopenwith.h"

#include "core/localizedtext.h"

namespace wm::ClipOpenWith {

QList<Item> items(const std::optional<DesktopApplication> &defaultApplication,
                  const QList<DesktopApplication> &applications)
{
    QList<DesktopApplication> list = applications;
    if (defaultApplication) {
        // Drops the default wherever it appears and then prepends it, so it leads the list exactly
        // once.
        list.removeIf([&](const DesktopApplication &application) {
            return application.id == defaultApplication->id;
        });
        list.prepend(*defaultApplication);
    }
    QList<Item> result;
    for (const DesktopApplication &application : list) {
        if (result.size() == maximumItems)
            break;
        Item item{application, application.name, false};
        // Removes every case-sensitive ".app", wherever it appears in the name.
        item.title.remove(QStringLiteral(".app"), Qt::CaseSensitive);
        if (defaultApplication && application.id == defaultApplication->id) {
            item.isDefault = true;
            // The localized marker is appended after the separator.
            item.title += QStringLiteral(" · ") + tr8("默认");
        }
        result.append(item);
    }
    return result;
}

} // namespace wm::ClipOpenWith
