#pragma once

#include <QList>
#include <QUrl>
#include <functional>

class QWidget;

namespace wm::VaultImportPicker {

// One file dialog in which files and folders can both be chosen, several at once (the
// desktop's own dialogs take one kind only). `chosen` gets the picks, or nothing on cancel.
void pick(QWidget *parent, std::function<void(QList<QUrl>)> chosen);

} // namespace wm::VaultImportPicker
