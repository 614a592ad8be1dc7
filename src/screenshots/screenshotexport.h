#pragma once

#include "platform/sharemenu.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace wm {

class Pasteboard;
class VaultStore;

enum class ScreenshotExportAction { copy, save, vault };

// The file name every export of a picture uses: the picture's name without its extension, cut
// to 120 user-perceived characters, then "-edited.png".
QString screenshotExportFileName(const QString &imagePath);

// A folder "WrenmantleScreenshotShare-<UUID>" (mode 0700) made inside `parentFolder` for one
// exported PNG (mode 0600). The object owns the folder: it is removed with its content when the
// last holder lets go (a failure to remove it is ignored).
class ScreenshotExportSnapshot {
public:
    static constexpr const char *folderPrefix = "WrenmantleScreenshotShare-";

    // Throws AppError when the folder cannot be made (no missing parents are made) or the
    // file cannot be written; a half-made folder is removed first.
    ScreenshotExportSnapshot(const QString &parentFolder, const QByteArray &data,
                             const QString &fileName);
    ~ScreenshotExportSnapshot();
    ScreenshotExportSnapshot(const ScreenshotExportSnapshot &) = delete;
    ScreenshotExportSnapshot &operator=(const ScreenshotExportSnapshot &) = delete;

    const QString &directory() const { return m_directory; }
    const QString &path() const { return m_path; }

private:
    QString m_directory;
    QString m_path;
};

// Opens the save dialog for a copy on the editor's window (window-modal), proposing `fileName`
// (PNG only). `finished` is called exactly once, with the chosen path or nothing when the
// dialog was cancelled or gave no path. Returns the function that ends the open dialog as
// cancelled.
using ScreenshotSaveDialog =
    std::function<std::function<void()>(QObject *window, const QString &fileName,
                                        std::function<void(std::optional<QString> path)> finished)>;

// Shows the share menu for one PNG file, anchored under `anchor`. `ended` is called exactly once
// when the share is over: the menu was closed without a choice (nothing), a target has handed
// the file over (nothing), or a target failed (its sentence). The file may be removed then.
using ScreenshotShareMenu =
    std::function<void(QObject *anchor, const QString &filePath,
                       std::function<void(std::optional<QString> failure)> ended)>;

// What the exports of an editor reach: the application's one clipboard, the vault, the save
// dialog, the share menu and the disk-backed private folder the share and vault snapshots are
// made in. Missing pieces make their exports do nothing.
struct ScreenshotExportServices {
    Pasteboard *pasteboard = nullptr;
    VaultStore *vault = nullptr;
    ScreenshotSaveDialog saveDialog;
    ScreenshotShareMenu shareMenu;
    // The folder for snapshots; empty means platform::privateCacheTemporaryDirectory().
    QString snapshotParent;
};

// The application's share menu for the editor's one PNG file, offered as a picture ("复制" puts
// the picture on the clipboard).
ScreenshotShareMenu screenshotShareMenu(platform::ShareMenuOpener menu);

// An editor's export services over the application's clipboard, vault and share menu; the save
// dialog and the snapshot folder are left to the editor window's defaults.
ScreenshotExportServices screenshotExportServices(Pasteboard *pasteboard, VaultStore *vault,
                                                  platform::ShareMenuOpener menu);

// The running shares: each holds its snapshot (and so its folder) from the moment the menu is
// shown until the share ends, then drops it. Main thread only.
class ScreenshotShareSessions {
public:
    static void present(const ScreenshotShareMenu &menu,
                        std::shared_ptr<ScreenshotExportSnapshot> snapshot, QObject *anchor,
                        std::function<void(QString failure)> reportError);
    static int count();

private:
    static std::map<QUuid, std::shared_ptr<ScreenshotExportSnapshot>> &table();
};

} // namespace wm
