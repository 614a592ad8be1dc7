/*
 * Works out which share-menu entries apply to a list of items in one pass. Copy needs no plain
 * file and at most one picture. Open-with needs exactly one item, a file or a picture. E-mail goes
 * with any non-empty list. The first user-owned file or picture becomes the show-in-folder path.
 * An empty list gets no entries.
 */
#include "platform/shareactions.h"

namespace wm::platform {

ShareChoices ShareChoices::forItems(const QList<ShareItem> &items)
{
    ShareChoices choices;
    if (items.isEmpty())
        return choices;
    int pictures = 0;
    int files = 0;
    bool onlyCopyable = true;
    for (const ShareItem &item : items) {
        switch (item.kind) {
        case ShareItem::Kind::Text:
        case ShareItem::Kind::Link:
            break;
        case ShareItem::Kind::Image:
            ++pictures;
            ++files;
            break;
        case ShareItem::Kind::File:
            ++files;
            onlyCopyable = false;
            break;
        }
        if (choices.showInFolder.isEmpty() && item.userOwnedFile && !item.filePath.isEmpty() &&
            (item.kind == ShareItem::Kind::File || item.kind == ShareItem::Kind::Image))
            choices.showInFolder = item.filePath;
    }
    choices.copy = onlyCopyable && pictures <= 1;
    choices.email = true;
    choices.openWith = items.size() == 1 && files == 1;
    return choices;
}

} // namespace wm::platform
