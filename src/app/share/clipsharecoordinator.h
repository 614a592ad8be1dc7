#pragma once

#include "core/receivedclip.h"
#include "platform/sharemenu.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>

namespace wm {

class ClipPreviewSnapshot;

// The share button of the history lists (the history panel and the main window's clip
// preview): each click makes a fresh snapshot of the entry and opens the share menu for it
// under the button, texts as text, links as links, pictures and files as files. Every share has
// its own entry in a process-wide table holding its snapshot until the share ends, so a share
// outlives the panel that showed the button and a second share never removes the first one's
// files. Failures, the snapshot's and the target's, go to `reportError` (the receiver model's
// `error`). Main thread only.
class ClipShareCoordinator {
public:
    struct Environment {
        QString storageDirectory; // the receiver model's
        QString exportsRoot;      // snapshots; ClipPreviewSnapshot::defaultExportsRoot()
        std::function<void(const QString &sentence)> reportError;
        platform::ShareMenuOpener menu;
    };

    static void share(const ReceivedClip &clip, QObject *anchor, const Environment &environment);
    // What the menu offers for a snapshot, in item order.
    static QList<platform::ShareItem> shareItems(const ClipPreviewSnapshot &snapshot);
    // The shares running now.
    static int activeCount();

private:
    static std::map<QUuid, std::shared_ptr<ClipPreviewSnapshot>> &active();
};

} // namespace wm
