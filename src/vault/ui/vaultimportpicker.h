#pragma once

#include <QList>
#include <QUrl>
#include <functional>

class QWidget;

namespace wm::VaultImportPicker {

// The desktop's own open dialog through its portal, as for saving, where the session offers one
// that can pick folders: a small menu asks for files or folders, then that dialog takes several
// of that kind. Otherwise one file dialog in which files and folders can both be chosen, several
// at once. `chosen` gets the picks, or nothing on cancel.
void pick(QWidget *parent, std::function<void(QList<QUrl>)> chosen);

} // namespace wm::VaultImportPicker
