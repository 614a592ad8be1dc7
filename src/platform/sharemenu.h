#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// The application's one share menu, as the screens that share see it. The menu itself (its
// actions: copy, e-mail, open with another application, show in folder) is built once by the
// application and handed to each screen as a `ShareMenuOpener`; screens and presenters never
// build their own.
namespace wm::platform {

// One thing to share.
struct ShareItem {
    enum class Kind {
        Text,  // `text` as plain text
        Link,  // `url`, a web address or a link of ours
        File,  // `filePath`, a regular file
        Image, // `filePath`, a picture file; "copy" puts the picture on the clipboard
    };
    Kind kind = Kind::Text;
    QString text;
    QUrl url;
    QString filePath;
    // True when `filePath` is the user's own file (not a working copy made for this share): only
    // then does the menu offer to show it in the file manager.
    bool userOwnedFile = false;

    static ShareItem textItem(QString value)
    {
        ShareItem item;
        item.kind = Kind::Text;
        item.text = std::move(value);
        return item;
    }
    static ShareItem linkItem(QUrl value)
    {
        ShareItem item;
        item.kind = Kind::Link;
        item.url = std::move(value);
        return item;
    }
    static ShareItem fileItem(QString path, bool userOwned = false)
    {
        ShareItem item;
        item.kind = Kind::File;
        item.filePath = std::move(path);
        item.userOwnedFile = userOwned;
        return item;
    }
    static ShareItem imageItem(QString path)
    {
        ShareItem item;
        item.kind = Kind::Image;
        item.filePath = std::move(path);
        return item;
    }
};

// How a share ended. `ended` is called exactly once per opened menu: the menu was closed without
// a choice (no failure), a target has handed the items over (no failure), or a target failed
// (its user-facing sentence in `failure`). Working copies named by the items may be removed then.
struct ShareOutcome {
    bool handedOver = false;
    std::optional<QString> failure;
};

// Opens the share menu for `items`, anchored under `anchor` (a widget in practice; the menu uses
// its window). Main thread only.
using ShareMenuOpener = std::function<void(QObject *anchor, QList<ShareItem> items,
                                           std::function<void(ShareOutcome)> ended)>;

} // namespace wm::platform
