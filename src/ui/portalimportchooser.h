#pragma once

#include <QList>
#include <QUrl>
#include <functional>

class QWidget;

namespace wm::PortalImportChooser {

// Whether imports of files and folders go through the desktop's own open dialog: the session's
// portal offers a file chooser that can pick folders too. Its dialog picks one kind at a time.
bool offered();

// Asks what to import, files or folders (a small menu below `anchor`, the control that asked; at
// the pointer when `anchor` is a whole window), then opens the desktop's own dialog for that
// kind, several at once, over `anchor`'s window. `chosen` gets the local URLs, or nothing when
// the menu or the dialog is cancelled; it is called once, unless `anchor` is gone by the time
// the dialog answers.
void pick(QWidget *anchor, std::function<void(QList<QUrl>)> chosen);

} // namespace wm::PortalImportChooser
