#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QObject;
class QWindow;

namespace wm::platform {

// The desktop's own open and save dialogs through the desktop portal
// (org.freedesktop.portal.FileChooser), where the session's portal offers them: the save dialog
// asks before replacing a file itself.
struct PortalFileChooser {
    // Whether the session's portal offers the file chooser (asked once, briefly).
    static bool offered();
    // Whether its open dialog can also pick folders (one kind per dialog: files, or folders).
    static bool opensFolders();
    // Asks where to save, proposing `currentName` (in `currentFolder` when given), over `window`
    // (may be null); `chosen` gets the local path, or none when the user cancelled or the portal
    // failed. Called once, unless `context` is gone by then.
    static void save(QObject *context, QWindow *window, const QString &title, const QString &currentName,
                     const QString &currentFolder,
                     std::function<void(std::optional<QString>)> chosen);
    // Asks for files to open, several at once, over `window` (may be null); `chosen` gets their
    // local URLs, or none when the user cancelled or the portal failed. Called once, unless
    // `context` is gone by then.
    static void openFiles(QObject *context, QWindow *window, const QString &title,
                          std::function<void(QList<QUrl>)> chosen);
    // The same dialog in its folder mode: asks for folders, several at once (needs
    // opensFolders()).
    static void openFolders(QObject *context, QWindow *window, const QString &title,
                            std::function<void(QList<QUrl>)> chosen);

private:
    static void open(QObject *context, QWindow *window, const QString &title, bool folders,
                     std::function<void(QList<QUrl>)> chosen);
};

} // namespace wm::platform
